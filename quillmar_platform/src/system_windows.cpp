// SPDX-License-Identifier: Apache-2.0
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
// Must follow windows.h.
#include <bcrypt.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.hpp"
#include "text/unicode.hpp"
#include "win32_windows.hpp"

namespace quillmar::platform {

namespace {

// What prepare_console changed, to be put back when the process ends.
struct ConsoleState {
    UINT input_code_page = 0;
    UINT output_code_page = 0;
    HANDLE output = nullptr;
    DWORD output_mode = 0;
    HANDLE error = nullptr;
    DWORD error_mode = 0;
};

ConsoleState g_saved;
std::atomic<bool> g_prepared{false};

// The console output mode before the change, or nothing when `handle_id` is
// not a console (or the console takes no escape sequences).
HANDLE enable_escape_sequences(DWORD handle_id, DWORD& previous) {
    HANDLE handle = ::GetStdHandle(handle_id);
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr ||
        !::GetConsoleMode(handle, &previous)) {
        return nullptr;
    }
    const DWORD wanted = previous | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
    if (wanted != previous && !::SetConsoleMode(handle, wanted)) return nullptr;
    return handle;
}

void restore_console() {
    if (!g_prepared.exchange(false)) return;
    // Whatever is still buffered is shown with the code page it was written for.
    std::fflush(nullptr);
    if (g_saved.input_code_page != 0) ::SetConsoleCP(g_saved.input_code_page);
    if (g_saved.output_code_page != 0) ::SetConsoleOutputCP(g_saved.output_code_page);
    if (g_saved.output != nullptr) ::SetConsoleMode(g_saved.output, g_saved.output_mode);
    if (g_saved.error != nullptr) ::SetConsoleMode(g_saved.error, g_saved.error_mode);
}

// Registered first, so it is asked last: when it is reached no other handler
// took the event, and the default one is about to end the process.
BOOL WINAPI restore_before_default_end(DWORD) {
    restore_console();
    return FALSE;
}

// An unpaired surrogate is kept in a form no UTF-8 check accepts: the parser
// then rejects the argument as it rejects any text that is not UTF-8.
std::string to_utf8_marking_unpaired(std::wstring_view wide) {
    return text::utf16_to_utf8(std::u16string(wide.begin(), wide.end()),
                               text::UnpairedSurrogate::keep);
}

}  // namespace

void prepare_console() {
    // The bytes written are the bytes shown or piped, line feeds included, as
    // on every other system: no CR LF translation by the C run time.
    ::_setmode(::_fileno(stdin), _O_BINARY);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    if (g_prepared.exchange(true)) return;
    // Zero when the process has no console; nothing is changed then.
    g_saved.input_code_page = ::GetConsoleCP();
    g_saved.output_code_page = ::GetConsoleOutputCP();
    if (g_saved.input_code_page != 0) ::SetConsoleCP(CP_UTF8);
    if (g_saved.output_code_page != 0) ::SetConsoleOutputCP(CP_UTF8);
    g_saved.output = enable_escape_sequences(STD_OUTPUT_HANDLE, g_saved.output_mode);
    g_saved.error = enable_escape_sequences(STD_ERROR_HANDLE, g_saved.error_mode);
    if (g_saved.error == g_saved.output) g_saved.error = nullptr;  // one console, restored once
    ::SetConsoleCtrlHandler(restore_before_default_end, TRUE);
    std::atexit(restore_console);
}

std::vector<std::string> command_line_arguments(int, char**) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> args;
    if (wide == nullptr) return args;
    for (int i = 0; i < count; ++i)
        args.push_back(to_utf8_marking_unpaired(wide[i]));
    ::LocalFree(wide);
    return args;
}

std::optional<std::string> environment_variable(Variable variable) {
    const std::wstring wide_name = to_wide(variable_name(variable));
    const DWORD size = ::GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0) {
        if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(size, L'\0');
    const DWORD written = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), size);
    value.resize(written);
    // A value with an unpaired surrogate is refused where it is used (a
    // password is not sent), never read as U+FFFD in its place.
    return to_utf8_marking_unpaired(value);
}

bool stdout_is_terminal() {
    DWORD mode = 0;
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    return output != INVALID_HANDLE_VALUE && output != nullptr && ::GetConsoleMode(output, &mode) &&
           (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// Any console, whether or not it reads escape sequences.
bool stderr_is_terminal() {
    DWORD mode = 0;
    HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    return error != INVALID_HANDLE_VALUE && error != nullptr && ::GetConsoleMode(error, &mode);
}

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
