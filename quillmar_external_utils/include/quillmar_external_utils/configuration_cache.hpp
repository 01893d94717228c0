// SPDX-License-Identifier: Apache-2.0
#pragma once

// The configuration for a caller that reads it again and again, such as the
// console before each request: verified once per state of the file.

#include <cstddef>
#include <expected>
#include <string>

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/io_error.hpp"

namespace quillmar::external_utils {

// What `read_from_file` returns for the file at `path`, read and verified
// again only when the file's identity (platform::file_identity) differs from
// the one it had before the last read that succeeded: a change made meanwhile
// (by `setup`, another process or an editor) applies to the next call, and
// an unchanged file is not read twice. A file that cannot be identified, is
// not a plain file or changed within the last two seconds (too recently for
// its times to tell a further change) is read every time; failures are never
// kept.
[[nodiscard]] std::expected<Configuration, IoError> read_from_file_cached(const std::string& path);

}  // namespace quillmar::external_utils
