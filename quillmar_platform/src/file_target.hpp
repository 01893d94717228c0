// SPDX-License-Identifier: Apache-2.0
#pragma once

// The parts of replacing and locking a file that are the same on every
// system (standard library only, so both back ends share them).

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace quillmar::platform {

// Temporary files are named <target name>.tmp-<process id>-<hex digits>.
inline constexpr std::string_view k_temporary_mark = ".tmp-";

inline std::string utf8_name(const std::filesystem::path& path) {
    const std::u8string name = path.filename().u8string();
    return std::string(name.begin(), name.end());
}

// The id of the process that made `name` as a temporary file of the target
// named `target_name`; nothing when `name` is not such a file.
inline std::optional<std::uint32_t> temporary_file_owner(std::string_view name,
                                                         std::string_view target_name) {
    if (!name.starts_with(target_name)) return std::nullopt;
    name.remove_prefix(target_name.size());
    if (!name.starts_with(k_temporary_mark)) return std::nullopt;
    name.remove_prefix(k_temporary_mark.size());
    std::uint32_t pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
    if (error != std::errc() || end == name.data() || end == name.data() + name.size() ||
        *end != '-') {
        return std::nullopt;
    }
    const std::string_view digits(end + 1, name.data() + name.size());
    const bool hex = !digits.empty() && std::ranges::all_of(digits, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    if (!hex) return std::nullopt;
    return pid;
}

// Removes the temporary files of `target` whose writing process is gone (it
// was killed mid-write); a live writer's file is left alone. Best effort:
// what cannot be listed or removed stays.
template <class ProcessIsGone>
void remove_stale_temporaries(const std::filesystem::path& target, ProcessIsGone process_is_gone) {
    const std::string target_name = utf8_name(target);
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        const auto owner = temporary_file_owner(utf8_name(entries->path()), target_name);
        if (owner && process_is_gone(*owner)) {
            std::error_code ignored;
            std::filesystem::remove(entries->path(), ignored);
        }
    }
}

enum class LockAttempt { taken, busy };

// Calls `try_lock` until it takes the lock or `limit` has passed, pausing a
// little longer after each busy answer (1 ms up to 20 ms).
template <class TryLock>
[[nodiscard]] std::expected<void, std::error_code> wait_for_lock(std::chrono::milliseconds limit,
                                                                 TryLock try_lock) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::chrono::milliseconds pause{1};
    for (;;) {
        const std::expected<LockAttempt, std::error_code> attempt = try_lock();
        if (!attempt) return std::unexpected(attempt.error());
        if (*attempt == LockAttempt::taken) return {};
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::unexpected(std::make_error_code(std::errc::timed_out));
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

}  // namespace quillmar::platform
