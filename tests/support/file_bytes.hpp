// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillmar::testing {

// The whole content of a file; empty when it cannot be read.
std::string read_file_bytes(const std::filesystem::path& path);

// Creates or replaces a file with exactly `bytes`.
void write_file_bytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace quillmar::testing
