// SPDX-License-Identifier: Apache-2.0
#pragma once

// The configuration file in a test's home folder.

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillmar::testing {

// Where the front end finds its configuration under `home`.
std::string config_path(const std::filesystem::path& home);

// Writes a sound configuration file under `home` whose engine listens on
// `host` (the listen-on-all one unless given) at `port`; false when it cannot
// be written.
bool write_configuration(const std::filesystem::path& home, std::uint16_t port,
                         const std::string& host = "0.0.0.0");

}  // namespace quillmar::testing
