#pragma once

// The part of replacing a file that is the same on every system (standard
// library only, so both back ends share it).

#include <expected>
#include <filesystem>
#include <system_error>

namespace quillmar::platform {

// The file to replace for `target`: where a symbolic link points, with the
// missing folders above it created.
inline std::expected<std::filesystem::path, std::error_code> prepare_replacement_target(
    std::filesystem::path target) {
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        target = std::filesystem::weakly_canonical(target, error);
        if (error) return std::unexpected(error);
    }
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), error);
        if (error) return std::unexpected(error);
    }
    return target;
}

}  // namespace quillmar::platform
