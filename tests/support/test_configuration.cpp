// SPDX-License-Identifier: Apache-2.0
#include "test_configuration.hpp"

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/configuration_file.hpp"

namespace quillmar::testing {

// Supplies tests with the configuration's path under a home folder, a way to write a file there,
// and the record expected in a fresh one. Writing goes through the external_utils code, so the
// file has the format that code produces.
std::string config_path(const std::filesystem::path& home) {
    return (home / ".quillmar/settings/config.qlmr").string();
}

bool write_configuration(const std::filesystem::path& home, std::uint16_t port,
                         const std::string& host) {
    // Only the host and port are set; the other fields keep the defaults of Configuration.
    external_utils::Configuration configuration;
    configuration.setup = {host, port};
    return external_utils::write_to_file(configuration, config_path(home)).has_value();
}

// The permits add up to k_test_permits: 560 + 3 * 80 = 800. A change to that constant needs new
// numbers here.
external_utils::Configuration fresh_configuration(const std::filesystem::path& home) {
    return {
        .setup = {.host = "0.0.0.0", .port = 21210},
        .expiration = 1000,
        .snapshot_rate = 0,
        .servers_permits = {560, 0, 0},
        .default_index_operations_permits = 80,
        .default_timer_operations_permits = 80,
        .default_bulk_operations_permits = 80,
        .tls_certificate_path = (home / ".quillmar" / "tls.crt").string(),
        .tls_key_path = (home / ".quillmar" / "tls.key").string(),
        .manual = false,
    };
}

}  // namespace quillmar::testing
