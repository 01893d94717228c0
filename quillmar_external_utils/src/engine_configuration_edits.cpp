// SPDX-License-Identifier: Apache-2.0
// The edits behind the configuration commands: read, change own fields,
// write. Every failure comes to one error kind (the detailed forms keep its
// cause too); the cause goes to a diagnostic event.
#include "quillmar_external_utils/engine_configuration_edits.hpp"

#include <functional>

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/configuration_store.hpp"
#include "quillmar_external_utils/diagnostics.hpp"
#include "text/integer.hpp"

namespace quillmar::external_utils {

namespace {

// Each command hands `edit` a small function that changes its own fields, and
// `update_configuration` runs it between reading and writing. Requests are checked before that, so
// a refused one does not touch the file. The `edit_` forms return the configuration as it was
// before the change, or the failure with its details; the other forms pass through `kind_only`,
// which reduces this to success or an error kind.
void report(std::string_view message) { emit_error(k_configuration_source, message); }

using EditResult = std::expected<Configuration, EditFailure>;

// Reads the file, applies `change` and writes it back; a missing or
// unreadable file is an error and nothing is created.
[[nodiscard]] EditResult edit(const std::optional<std::string>& path,
                              const std::function<void(Configuration&)>& change) {
    // The default file's path is asked for only when the caller gives none.
    auto stored = update_configuration(path ? *path : CONFIG_FILE.path(), {}, change);
    // Nothing is created, so a change that was written had read the record.
    if (stored) return std::move(stored->before).value();
    report(stored.error().error.text);
    // A missing file fails at the read step and so counts as `ReadingFiles`; a failed lock or
    // write counts as `SavingFiles`. The kind has to be worked out before the error is moved from
    // below.
    const EngineErrorKind kind = stored.error().step == StoreStep::read
                                     ? EngineErrorKind::ReadingFiles
                                     : EngineErrorKind::SavingFiles;
    return std::unexpected(EditFailure{kind, std::move(stored.error())});
}

std::expected<void, EngineError> kind_only(const EditResult& result) {
    if (result) return {};
    return std::unexpected(result.error().error);
}

}  // namespace

EditResult edit_tls_paths(std::string_view certificate, std::string_view key,
                          const std::optional<std::string>& path) {
    // The two paths are replaced together, so one empty value refuses both.
    if (certificate.empty() || key.empty()) {
        return std::unexpected(EditFailure{EngineErrorKind::InvalidRequest, {}});
    }
    // The views are captured by reference, which holds because the change runs before `edit`
    // returns.
    return edit(path, [&](Configuration& c) {
        c.tls_certificate_path = certificate;
        c.tls_key_path = key;
    });
}

EditResult edit_setup(std::string_view host, std::string_view port,
                      const std::optional<std::string>& path) {
    // Parsed before the file is opened: "65536" ends as `InvalidRequest` with nothing read or
    // locked. The limit also makes the narrowing cast below exact.
    const auto number = text::parse_unsigned(port, UINT16_MAX);
    if (!number) {
        report(text::describe(number.error()));
        return std::unexpected(EditFailure{EngineErrorKind::InvalidRequest, {}});
    }
    return edit(path, [&](Configuration& c) {
        c.setup.host = host;
        c.setup.port = static_cast<std::uint16_t>(*number);
    });
}

EditResult edit_permits(std::uint64_t permits, const std::optional<std::string>& path) {
    return edit(path, [&](Configuration& c) {
        const std::uint64_t operations = share(permits, 0.1f);
        c.default_index_operations_permits = operations;
        c.default_timer_operations_permits = operations;
        c.default_bulk_operations_permits = operations;
        // The first three entries get the all-slots-enabled shares; others are kept.
        constexpr std::array k_all_slots{true, true, true};
        const auto shares = distribute_server_permits(k_all_slots, permits);
        // Bounded by both lengths, and the list is not resized: with two entries stored the third
        // share is dropped, with five the last two keep their values.
        for (std::size_t slot = 0; slot < shares.size() && slot < c.servers_permits.size();
             ++slot) {
            c.servers_permits[slot] = shares[slot];
        }
        // Marks the permits as set by hand; `reset_permits` brings back the false that
        // `from_environment` gives.
        c.manual = true;
    });
}

std::expected<void, EngineError> update_tls_paths(std::string_view certificate,
                                                  std::string_view key,
                                                  const std::optional<std::string>& path) {
    return kind_only(edit_tls_paths(certificate, key, path));
}

std::expected<void, EngineError> update_setup(std::string_view host, std::string_view port,
                                              const std::optional<std::string>& path) {
    return kind_only(edit_setup(host, port, path));
}

std::expected<void, EngineError> update_permits(std::uint64_t permits,
                                                const std::optional<std::string>& path) {
    return kind_only(edit_permits(permits, path));
}

std::expected<void, EngineError> reset_permits(std::span<const bool> server_flags,
                                               const std::optional<std::string>& path) {
    return kind_only(edit(path, [&](Configuration& c) {
        // Built inside the change, so the environment is consulted only once the file has been
        // read, and an exception from it leaves the file unwritten. Only the permit fields and
        // `manual` are taken over; host, port, TLS paths, expiration and snapshot rate stay as
        // stored.
        const Configuration fresh = Configuration::from_environment(server_flags);
        // The whole list is replaced, length included, whereas `edit_permits` overwrites entries
        // in place.
        c.servers_permits = fresh.servers_permits;
        c.default_index_operations_permits = fresh.default_index_operations_permits;
        c.default_timer_operations_permits = fresh.default_timer_operations_permits;
        c.default_bulk_operations_permits = fresh.default_bulk_operations_permits;
        c.manual = fresh.manual;
    }));
}

std::expected<void, EngineError> update_expiration(std::uint64_t seconds,
                                                   const std::optional<std::string>& path) {
    // Any value is stored as given, 0 included, and `manual` is left alone, as it concerns the
    // permits only.
    return kind_only(edit(path, [&](Configuration& c) { c.expiration = seconds; }));
}

std::expected<void, EngineError> update_snapshot_rate(std::uint64_t rate,
                                                      const std::optional<std::string>& path) {
    return kind_only(edit(path, [&](Configuration& c) { c.snapshot_rate = rate; }));
}

}  // namespace quillmar::external_utils
