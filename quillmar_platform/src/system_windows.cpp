#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// Must follow windows.h.
#include <bcrypt.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/platform.hpp"
#include "win32_windows.hpp"

namespace quillmar::platform {

namespace {

void enable_escape_sequences(DWORD handle_id) {
    HANDLE handle = ::GetStdHandle(handle_id);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode)) {
        ::SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

}  // namespace

void prepare_console() {
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    enable_escape_sequences(STD_OUTPUT_HANDLE);
    enable_escape_sequences(STD_ERROR_HANDLE);
}

std::vector<std::string> command_line_arguments(int, char**) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(to_utf8(wide[i]));
    ::LocalFree(wide);
    return args;
}

std::optional<std::string> environment_variable(const std::string& name) {
    const std::wstring wide_name = to_wide(name);
    const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(size, L'\0');
    const DWORD written = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    value.resize(written);
    return to_utf8(value);
}

bool stdout_is_terminal() { return ::_isatty(::_fileno(stdout)) != 0; }
bool stderr_is_terminal() { return ::_isatty(::_fileno(stderr)) != 0; }

std::expected<void, std::error_code> secure_random(std::span<std::byte> buffer) {
    const NTSTATUS status =
        ::BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(buffer.data()),
                          static_cast<ULONG>(buffer.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    if (status != 0) {
        return std::unexpected(std::error_code(static_cast<int>(status), std::system_category()));
    }
    return {};
}

}  // namespace quillmar::platform
