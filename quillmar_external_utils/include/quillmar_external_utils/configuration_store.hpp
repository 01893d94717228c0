// SPDX-License-Identifier: Apache-2.0
#pragma once

// Reading and changing the configuration file, with the rule for a file that
// is missing or cannot be read named by the caller. Every change is a
// read-modify-write under the file's update lock, so that concurrent edits
// of other fields are not lost.

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/io_error.hpp"

namespace quillmar::external_utils {

enum class WhenMissing {
    fail,    // nothing is created, not even the lock file
    create,  // a fresh record from the environment takes its place
};

enum class WhenUnreadable {
    fail,
    // Kept beside it (`keep_backup`) and replaced by a fresh record; implies
    // that a missing file is created.
    keep_backup_and_replace,
};

struct StorePolicy {
    WhenMissing missing = WhenMissing::fail;
    WhenUnreadable unreadable = WhenUnreadable::fail;
};

// The step that failed, and the file's error.
enum class StoreStep { lock, read, keep_backup, write };
struct StoreFailure {
    StoreStep step;
    IoError error;
    std::optional<std::string> backup;  // where an unreadable file was kept first
};

struct StoredConfiguration {
    Configuration configuration;
    // The record as the file held it before the change (or, for a load, as
    // it holds it); none when the file was created or replaced.
    std::optional<Configuration> before;
    std::optional<std::string> backup;  // where an unreadable file was kept
};

// The record in the file at `path`. A sound file is only read. A missing or
// unreadable one is created or replaced by a fresh record under the update
// lock when `policy` says so, after looking once more, so that a file another
// process has just made sound is not replaced; otherwise the read fails.
[[nodiscard]] std::expected<StoredConfiguration, StoreFailure> load_configuration(
    const std::string& path, StorePolicy policy);

// Reads the record, applies `change` and writes it back, as `policy` says
// for a missing or unreadable file.
[[nodiscard]] std::expected<StoredConfiguration, StoreFailure> update_configuration(
    const std::string& path, StorePolicy policy, const std::function<void(Configuration&)>& change);

}  // namespace quillmar::external_utils
