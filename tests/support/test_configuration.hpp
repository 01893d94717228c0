// SPDX-License-Identifier: Apache-2.0
#pragma once

// The configuration file in a test's home folder.

#include <cstdint>
#include <filesystem>
#include <string>

#include "quillmar_external_utils/configuration.hpp"

namespace quillmar::testing {

// Where the front end finds its configuration under `home`.
std::string config_path(const std::filesystem::path& home);

// Writes a sound configuration file under `home` whose engine listens on
// `host` (the listen-on-all one unless given) at `port`; false when it cannot
// be written.
bool write_configuration(const std::filesystem::path& home, std::uint16_t port,
                         const std::string& host = "0.0.0.0");

// QUILLMAR_PERMITS for a test whose fresh records must not follow the
// machine's processor count.
inline constexpr const char* k_test_permits = "800";

// The record a fresh file holds under `home` with QUILLMAR_PERMITS at
// k_test_permits and no other QUILLMAR_* variable set.
external_utils::Configuration fresh_configuration(const std::filesystem::path& home);

}  // namespace quillmar::testing
