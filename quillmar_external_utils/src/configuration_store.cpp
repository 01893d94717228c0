// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/configuration_store.hpp"

#include <filesystem>

#include "platform/files.hpp"
#include "quillmar_external_utils/backups_and_update_lock.hpp"
#include "quillmar_external_utils/configuration_file.hpp"

namespace quillmar::external_utils {

namespace {

// Loads or edits the stored configuration and, where the `StorePolicy` allows, creates a missing
// file or replaces an unreadable one. `load_configuration` reads without the lock and takes it
// only when it has to write; `update_configuration` takes it before reading wherever a file may be
// written. A replacement first backs up the old file and then writes, and a failure names the step
// that ended the work.
bool is_missing(const IoError& error) {
    return error.kind == IoErrorKind::system && platform::is_not_found(error.code);
}

std::unexpected<StoreFailure> failed(StoreStep step, IoError error,
                                     std::optional<std::string> backup = {}) {
    return std::unexpected(StoreFailure{step, std::move(error), std::move(backup)});
}

Configuration fresh_record() { return Configuration::from_environment(k_first_server_only); }

}  // namespace

std::expected<StoredConfiguration, StoreFailure> load_configuration(const std::string& path,
                                                                    StorePolicy policy) {
    const bool replace = policy.unreadable == WhenUnreadable::keep_backup_and_replace;
    std::optional<platform::FileLock> lock;
    // At most two rounds: the file is read again under the lock, because another process may have
    // created or mended it in the meantime.
    for (;;) {
        auto configuration = read_from_file(path);
        if (configuration) return StoredConfiguration{*configuration, *configuration, {}};
        // Permission to replace covers a missing file too; permission to create covers nothing but
        // a missing one.
        const bool may_create = is_missing(configuration.error())
                                    ? replace || policy.missing == WhenMissing::create
                                    : replace;
        if (!may_create) return failed(StoreStep::read, std::move(configuration.error()));
        if (lock) break;
        auto taken = lock_for_update(path);
        if (!taken) return failed(StoreStep::lock, std::move(taken.error()));
        lock.emplace(std::move(*taken));
    }
    // `before` stays empty, which tells the caller that no earlier record was read.
    StoredConfiguration stored{fresh_record(), {}, {}};
    // Without `replace` only a missing file gets this far, so there is nothing to back up.
    if (replace) {
        auto kept = keep_backup(path);  // nothing to keep for a missing file
        if (!kept) return failed(StoreStep::keep_backup, std::move(kept.error()));
        stored.backup = std::move(*kept);
    }
    if (auto written = write_to_file(stored.configuration, path); !written) {
        // The backup already exists at this point; passing it on lets the caller say where the old
        // content went.
        return failed(StoreStep::write, std::move(written.error()), std::move(stored.backup));
    }
    return stored;
}

std::expected<StoredConfiguration, StoreFailure> update_configuration(
    const std::string& path, StorePolicy policy,
    const std::function<void(Configuration&)>& change) {
    const bool may_create = policy.missing == WhenMissing::create ||
                            policy.unreadable == WhenUnreadable::keep_backup_and_replace;
    for (;;) {
        // Where nothing may be created, the lock file is made only beside a
        // file that exists: an edit of a missing file fails its read.
        std::error_code ignored;
        // Declared inside the loop, so a new round starts without a lock, and a lock that was
        // taken is held until the write is done.
        std::optional<platform::FileLock> lock;
        if (may_create || std::filesystem::exists(path, ignored)) {
            auto taken = lock_for_update(path);
            if (!taken) return failed(StoreStep::lock, std::move(taken.error()));
            lock.emplace(std::move(*taken));
        }
        StoredConfiguration stored;
        auto configuration = read_from_file(path);
        if (configuration) {
            // Another edit has just created the file: start again, under the lock.
            if (!lock) continue;
            // The copy must come before the move on the next line, which empties the source.
            stored.before = *configuration;
            stored.configuration = std::move(*configuration);
        } else if (policy.unreadable == WhenUnreadable::keep_backup_and_replace) {
            auto kept = keep_backup(path);  // nothing to keep for a missing file
            if (!kept) return failed(StoreStep::keep_backup, std::move(kept.error()));
            stored.backup = std::move(*kept);
            stored.configuration = fresh_record();
        } else if (is_missing(configuration.error()) && policy.missing == WhenMissing::create) {
            stored.configuration = fresh_record();
        } else {
            // Also ends an edit made without the lock, and one of an unreadable file where only
            // creation is allowed.
            return failed(StoreStep::read, std::move(configuration.error()));
        }
        // Runs at most once per call, since a restart happens earlier. If it throws, the file is
        // left as it was.
        change(stored.configuration);
        if (auto written = write_to_file(stored.configuration, path); !written) {
            return failed(StoreStep::write, std::move(written.error()), std::move(stored.backup));
        }
        return stored;
    }
}

}  // namespace quillmar::external_utils
