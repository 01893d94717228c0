// SPDX-License-Identifier: Apache-2.0
#pragma once

// Reading and replacing files under the caller's `.quillmar` folder, whole.
//
// Every function of this library that opens, replaces, moves or locks a file
// refuses one under a `.quillmar` folder when that folder, or one below it on
// the way to the file, is owned by another user than the caller or writable by
// group or others (k_foreign_folder_text, k_open_folder_text after the
// folder's path), and never follows a symbolic link at the file itself
// (k_symbolic_link_text after its path); nothing is changed then. Wherever
// the file lies, only a regular one is read, locked, replaced or moved, and
// anything else is refused at once (k_not_regular_text after its path): a
// FIFO is not waited on.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/io_error.hpp"

namespace quillmar::external_utils {

// The refusal above for the folders on the way to `path`, as they are now.
[[nodiscard]] std::expected<void, IoError> check_private_folders(const std::string& path);

// The refusal above for the file at `path` as it is now, without opening
// it: for callers whose own error does not say why.
[[nodiscard]] std::expected<void, IoError> check_private_file(const std::string& path);

// All the bytes of the file at `path`, read a block at a time.
[[nodiscard]] std::expected<std::string, IoError> read_whole_file(const std::string& path);

// The same for a file that may not hold more than `limit` bytes: a larger one
// is refused with `too_large`, before any is read.
[[nodiscard]] std::expected<std::string, IoError> read_bounded_file(const std::string& path,
                                                                    std::uint64_t limit,
                                                                    const IoError& too_large);

// The largest file of secrets read: a few lines of text.
inline constexpr std::uint64_t k_max_secrets_size = std::uint64_t{1} << 20;

// All the bytes of a file that holds secrets, which only the caller may read
// or write: refused with k_open_secrets_text after its path when it belongs
// to another user or group or others have any access to it, and with
// k_large_secrets_text, unread, when it is over k_max_secrets_size.
[[nodiscard]] std::expected<std::string, IoError> read_secrets_file(const std::string& path);

// Replaces the file at `path` as a whole with `pieces` one after the other,
// creating missing folders; a write that fails leaves the previous file as it
// was. `readers` says who may read the new file.
[[nodiscard]] std::expected<void, IoError> write_whole_file(
    const std::string& path, std::initializer_list<std::string_view> pieces,
    platform::Readers readers = platform::Readers::as_before);

// The same with one piece.
[[nodiscard]] inline std::expected<void, IoError> write_whole_file(
    const std::string& path, std::string_view bytes,
    platform::Readers readers = platform::Readers::as_before) {
    return write_whole_file(path, {bytes}, readers);
}

}  // namespace quillmar::external_utils
