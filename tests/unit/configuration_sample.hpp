// SPDX-License-Identifier: Apache-2.0
#pragma once

// One configuration record shared by the support library's tests.

#include <cstdint>
#include <vector>

#include "quillmar_external_utils/configuration.hpp"

namespace quillmar::external_utils {

// Builds the fixed record that the tests compare against, with only the permit list open to the
// caller. The backslashes in the certificate path make its encoding use escapes. k_sample_body in
// the JSON tests spells out the default record and has to follow changes here.
inline Configuration sample_configuration(std::vector<std::uint64_t> servers = {560, 0, 0}) {
    return {
        .setup = {.host = "0.0.0.0", .port = 21210},
        .expiration = 1000,
        .snapshot_rate = 0,
        .servers_permits = std::move(servers),
        .default_index_operations_permits = 80,
        .default_timer_operations_permits = 80,
        .default_bulk_operations_permits = 80,
        .tls_certificate_path = "C:\\Users\\x\\.quillmar/tls.crt",
        .tls_key_path = "/home/x/.quillmar/tls.key",
        .manual = false,
    };
}

}  // namespace quillmar::external_utils
