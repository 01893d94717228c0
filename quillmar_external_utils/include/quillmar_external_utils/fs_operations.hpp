// SPDX-License-Identifier: Apache-2.0
#pragma once

// The integrity-checked configuration file: 64 lower-case hex digits of the
// SHA3-256 of the body, the JSON body, then spaces up to whole blocks.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/io_error.hpp"

namespace quillmar::external_utils {

// SHA3-256 (FIPS 202) of `body` as 64 lower-case hex digits.
std::string integrity_digest(std::string_view body);

// `body` followed by spaces up to a multiple of BLOCK_SIZE (none when it is
// one already).
std::string pad_to_block(std::string body);

// The framing shared by every integrity-checked file: writes the digest of
// `body`, then `body` padded to whole blocks, to `path`, creating missing
// folders. The file is replaced as a whole: a write that fails leaves the
// previous file as it was. `readers` says who may read the new file.
[[nodiscard]] std::expected<void, IoError> write_integrity_file(
    std::string_view body, const std::string& path,
    platform::Readers readers = platform::Readers::as_before);

// Every function here that opens, replaces, moves or locks a file refuses one
// under a `.quillmar` folder when that folder, or one below it on the way to
// the file, is owned by another user than the caller or writable by group or
// others (k_foreign_folder_text, k_open_folder_text after the folder's path),
// and never follows a symbolic link at the file itself (k_symbolic_link_text
// after its path); nothing is changed then.

// The refusal above for the file at `path` as it is now, without opening
// it: for callers whose own error does not say why.
[[nodiscard]] std::expected<void, IoError> check_private_file(const std::string& path);

// All the bytes of the file at `path`, read in `chunk`-sized pieces.
[[nodiscard]] std::expected<std::string, IoError> read_whole_file(const std::string& path,
                                                                  std::size_t chunk = BLOCK_SIZE);

// The largest file of secrets read: a few lines of text.
inline constexpr std::uint64_t k_max_secrets_size = std::uint64_t{1} << 20;

// All the bytes of a file that holds secrets, which only the caller may read
// or write: refused with k_open_secrets_text after its path when it belongs
// to another user or group or others have any access to it, and with
// k_large_secrets_text, unread, when it is over k_max_secrets_size.
[[nodiscard]] std::expected<std::string, IoError> read_secrets_file(const std::string& path);

// Replaces the file at `path` as a whole with `bytes`, creating missing
// folders; a write that fails leaves the previous file as it was.
[[nodiscard]] std::expected<void, IoError> write_whole_file(
    const std::string& path, std::string_view bytes,
    platform::Readers readers = platform::Readers::as_before);

// Reads such a file back and returns its body as `integrity_body` finds it.
[[nodiscard]] std::expected<std::string, IoError> read_integrity_file(const std::string& path);

// The body held by a whole integrity-checked file's bytes: the digest, then
// the rest; invalid UTF-8 is replaced, trailing white space removed and the
// digest compared byte for byte ("Data integrity check failed"). Fewer bytes
// than the digest is unexpected end of file.
[[nodiscard]] std::expected<std::string, IoError> integrity_body(std::string_view file_bytes);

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

// How many copies `keep_backup` keeps: `path`.bak, then .bak.1 to .bak.9.
inline constexpr int k_backup_count = 10;

// Keeps the file at `path` as `path` + ".bak" before a new one is written:
// the file is renamed (so any size is kept at once) and readable by its
// owner alone. The earlier copies move one number up (.bak to .bak.1, ...,
// .bak.8 to .bak.9) and the oldest beyond k_backup_count is dropped. Returns
// the copy's path, or nothing for a missing file, which needs no copy.
[[nodiscard]] std::expected<std::optional<std::string>, IoError> keep_backup(
    const std::string& path);

// How long a writer waits for another's read-modify-write of the same file.
inline constexpr std::chrono::seconds k_update_lock_wait{5};

// Serialises read-modify-write of the file at `path` among processes: an
// advisory lock on `path` + ".lock" (created beside it, never removed), held
// until the result is destroyed; readers take none. Waits up to
// k_update_lock_wait, then fails with k_update_lock_timed_out; any other failure
// is the system's error.
[[nodiscard]] std::expected<platform::FileLock, IoError> lock_for_update(const std::string& path);

}  // namespace quillmar::external_utils
