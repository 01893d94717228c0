// SPDX-License-Identifier: Apache-2.0
#pragma once

// Helpers shared by the Windows back ends: UTF-8 <-> UTF-16, the system's
// times and the last system error (include only from *_windows.cpp files, after windows.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace quillmar::platform {

inline std::error_code last_error() {
    return {static_cast<int>(::GetLastError()), std::system_category()};
}

// A FILETIME (100 ns since 1601-01-01) as nanoseconds since 1970-01-01 UTC.
inline std::int64_t unix_nanoseconds(const FILETIME& time) {
    constexpr std::int64_t k_unix_epoch = 116'444'736'000'000'000;
    const auto ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return (ticks - k_unix_epoch) * 100;
}

inline std::string to_utf8(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                          nullptr, nullptr);
    return out;
}

// Nothing when the text holds an unpaired surrogate.
inline std::optional<std::string> to_utf8_strict(std::wstring_view wide) {
    if (wide.empty()) return std::string();
    const int size =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                              static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::nullopt;
    std::string out(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                          out.data(), size, nullptr, nullptr);
    return out;
}

inline std::wstring to_wide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

}  // namespace quillmar::platform
