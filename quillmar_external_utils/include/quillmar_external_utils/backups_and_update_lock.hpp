// SPDX-License-Identifier: Apache-2.0
#pragma once

// What a read-modify-write of a file under `.quillmar` holds on to: a lock
// that keeps other writers out, and copies of the files it replaces.

#include <chrono>
#include <expected>
#include <optional>
#include <string>

#include "platform/files.hpp"
#include "quillmar_external_utils/io_error.hpp"

namespace quillmar::external_utils {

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
