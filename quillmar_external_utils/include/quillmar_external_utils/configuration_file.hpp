// SPDX-License-Identifier: Apache-2.0
#pragma once

// The configuration file: the record's JSON body in an integrity-checked file.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/io_error.hpp"

namespace quillmar::external_utils {

// Writes the record to `path`, creating missing folders. The file is replaced
// as a whole: a write that fails leaves the previous file as it was.
[[nodiscard]] std::expected<void, IoError> write_to_file(const Configuration& configuration,
                                                         const std::string& path);

// The largest configuration file read: real ones hold a few kilobytes.
inline constexpr std::uint64_t k_max_configuration_size = std::uint64_t{16} << 20;

// Reads the record back: the file's bytes go through `decode_file`. A file over
// k_max_configuration_size is refused unread, with the text of a file that fails its integrity
// check.
[[nodiscard]] std::expected<Configuration, IoError> read_from_file(const std::string& path);

// The record held by a whole file's bytes: `integrity_body`, then the body
// decoded (kind invalid data when it is not a record).
[[nodiscard]] std::expected<Configuration, IoError> decode_file(std::string_view file_bytes);

}  // namespace quillmar::external_utils
