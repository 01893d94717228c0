// SPDX-License-Identifier: Apache-2.0
#pragma once

// The framing of an integrity-checked file: 64 lower-case hex digits of the
// SHA3-256 of the body, the body, then spaces up to whole blocks.

#include <expected>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "quillmar_external_utils/io_error.hpp"

namespace quillmar::external_utils {

// SHA3-256 (FIPS 202) of `body` as 64 lower-case hex digits.
std::string integrity_digest(std::string_view body);

// `body` followed by spaces up to a multiple of BLOCK_SIZE (none when it is
// one already).
std::string pad_to_block(std::string body);

// Writes the digest of `body`, then `body` padded to whole blocks, to `path`
// (`write_whole_file`: replaced as a whole, missing folders created).
// `readers` says who may read the new file.
[[nodiscard]] std::expected<void, IoError> write_integrity_file(
    std::string_view body, const std::string& path,
    platform::Readers readers = platform::Readers::as_before);

// Reads such a file back and returns its body as `integrity_body` finds it.
[[nodiscard]] std::expected<std::string, IoError> read_integrity_file(const std::string& path);

// The body held by a whole integrity-checked file's bytes: the digest, then
// the rest; invalid UTF-8 is replaced, trailing white space removed and the
// digest compared byte for byte ("Data integrity check failed"). Fewer bytes
// than the digest is unexpected end of file.
[[nodiscard]] std::expected<std::string, IoError> integrity_body(std::string_view file_bytes);

}  // namespace quillmar::external_utils
