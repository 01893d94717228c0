// SPDX-License-Identifier: Apache-2.0
#pragma once

// Starting a child process with CreateProcessW, for the Windows back ends
// that start programs (include only from *_windows.cpp files, after
// windows.h).

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace quillmar::platform {

// A handle closed when it goes out of scope; a null or invalid one is held
// and not closed.
class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~Handle() {
        if (valid()) ::CloseHandle(m_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool valid() const { return m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return m_handle; }
    // Hands the handle over; it is no longer closed here.
    HANDLE release() { return std::exchange(m_handle, nullptr); }

private:
    HANDLE m_handle;
};

// This process's environment block less the variables named in `withheld`
// (names compared ignoring case, as Windows does); nothing when it cannot be
// read.
std::optional<std::wstring> environment_without(std::span<const std::string_view> withheld);

// Starts the program file `file` with the whole `command_line` (its own
// name first, quoted as the program expects) and the given standard handles,
// which are the only handles it inherits (they must be inheritable), and
// `environment` (a block as CreateProcessW takes it) or this process's.
// Returns the process handle, which the caller closes.
[[nodiscard]] std::expected<HANDLE, std::error_code> spawn_command_line(
    const std::wstring& file, std::wstring command_line, HANDLE input, HANDLE output, HANDLE error,
    DWORD flags, std::wstring* environment = nullptr);

}  // namespace quillmar::platform
