// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/backups_and_update_lock.hpp"

#include <filesystem>
#include <string_view>

#include "quillmar_external_utils/private_files.hpp"

namespace quillmar::external_utils {

namespace {

constexpr std::string_view k_backup_suffix = ".bak";
constexpr std::string_view k_lock_suffix = ".lock";

}  // namespace

std::expected<std::optional<std::string>, IoError> keep_backup(const std::string& path) {
    // Refused before any older backup is renamed: the move below would fail.
    if (auto checked = check_private_file(path); !checked) return std::unexpected(checked.error());
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
    if (error) return std::unexpected(IoError::from_system(error));
    const std::string newest = path + std::string(k_backup_suffix);
    const auto numbered = [&](int n) { return n == 0 ? newest : newest + "." + std::to_string(n); };
    // Oldest first, so every rename has a free name (or drops the oldest copy).
    for (int n = k_backup_count - 2; n >= 0; --n) {
        if (!std::filesystem::exists(std::filesystem::symlink_status(numbered(n), error))) continue;
        std::filesystem::rename(numbered(n), numbered(n + 1), error);
        if (error) return std::unexpected(IoError::from_system(error));
    }
    // Renamed, not copied: a file of any size is kept at once.
    if (auto moved = platform::move_to_backup(path, newest); !moved) {
        return std::unexpected(IoError::about_file(path, moved.error()));
    }
    return newest;
}

std::expected<platform::FileLock, IoError> lock_for_update(const std::string& path) {
    const std::string lock_path = path + std::string(k_lock_suffix);
    if (auto checked = check_private_folders(lock_path); !checked) {
        return std::unexpected(checked.error());
    }
    auto lock = platform::FileLock::acquire(lock_path, k_update_lock_wait);
    if (lock) return std::move(*lock);
    if (lock.error() == std::errc::timed_out) {
        return std::unexpected(IoError::own(IoErrorKind::other, k_update_lock_timed_out));
    }
    return std::unexpected(IoError::about_file(lock_path, lock.error()));
}

}  // namespace quillmar::external_utils
