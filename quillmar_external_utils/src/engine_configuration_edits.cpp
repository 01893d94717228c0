// SPDX-License-Identifier: Apache-2.0
// The edits behind the configuration commands: read, change own fields,
// write. Every failure is reduced to one error kind; its cause goes to a
// diagnostic event.
#include "quillmar_external_utils/engine_configuration_edits.hpp"

#include <functional>

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/configuration_store.hpp"
#include "quillmar_external_utils/diagnostics.hpp"
#include "text/integer.hpp"

namespace quillmar::external_utils {

namespace {

void report(std::string_view message) { emit_error(k_configuration_source, message); }

// Reads the file, applies `change` and writes it back; a missing or
// unreadable file is an error and nothing is created.
[[nodiscard]] std::expected<void, EngineError> edit(
    const std::optional<std::string>& path, const std::function<void(Configuration&)>& change) {
    const auto stored = update_configuration(path ? *path : CONFIG_FILE.path(), {}, change);
    if (stored) return {};
    report(stored.error().error.text);
    return std::unexpected(stored.error().step == StoreStep::read ? EngineErrorKind::ReadingFiles
                                                                  : EngineErrorKind::SavingFiles);
}

}  // namespace

std::expected<void, EngineError> update_tls_paths(std::string_view certificate,
                                                  std::string_view key,
                                                  const std::optional<std::string>& path) {
    if (certificate.empty() || key.empty()) return std::unexpected(EngineErrorKind::InvalidRequest);
    return edit(path, [&](Configuration& c) {
        c.tls_certificate_path = certificate;
        c.tls_key_path = key;
    });
}

std::expected<void, EngineError> update_setup(std::string_view host, std::string_view port,
                                              const std::optional<std::string>& path) {
    const auto number = text::parse_unsigned(port, UINT16_MAX);
    if (!number) {
        report(text::describe(number.error()));
        return std::unexpected(EngineErrorKind::InvalidRequest);
    }
    return edit(path, [&](Configuration& c) {
        c.setup.host = host;
        c.setup.port = static_cast<std::uint16_t>(*number);
    });
}

std::expected<void, EngineError> update_permits(std::uint64_t permits,
                                                const std::optional<std::string>& path) {
    return edit(path, [&](Configuration& c) {
        const std::uint64_t operations = share(permits, 0.1f);
        c.default_index_operations_permits = operations;
        c.default_timer_operations_permits = operations;
        c.default_bulk_operations_permits = operations;
        // The first three entries get the all-slots-enabled shares; others are kept.
        constexpr std::array k_all_slots{true, true, true};
        const auto shares = distribute_server_permits(k_all_slots, permits);
        for (std::size_t slot = 0; slot < shares.size() && slot < c.servers_permits.size();
             ++slot) {
            c.servers_permits[slot] = shares[slot];
        }
        c.manual = true;
    });
}

std::expected<void, EngineError> reset_permits(std::span<const bool> server_flags,
                                               const std::optional<std::string>& path) {
    return edit(path, [&](Configuration& c) {
        const Configuration fresh = Configuration::from_environment(server_flags);
        c.servers_permits = fresh.servers_permits;
        c.default_index_operations_permits = fresh.default_index_operations_permits;
        c.default_timer_operations_permits = fresh.default_timer_operations_permits;
        c.default_bulk_operations_permits = fresh.default_bulk_operations_permits;
        c.manual = fresh.manual;
    });
}

std::expected<void, EngineError> update_expiration(std::uint64_t seconds,
                                                   const std::optional<std::string>& path) {
    return edit(path, [&](Configuration& c) { c.expiration = seconds; });
}

std::expected<void, EngineError> update_snapshot_rate(std::uint64_t rate,
                                                      const std::optional<std::string>& path) {
    return edit(path, [&](Configuration& c) { c.snapshot_rate = rate; });
}

}  // namespace quillmar::external_utils
