// SPDX-License-Identifier: Apache-2.0
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <atomic>

#include "interrupt_windows.hpp"
#include "platform/interrupt.hpp"
#include "platform/terminal.hpp"
#include "win32_windows.hpp"

namespace quillmar::platform {

namespace {

// Read by the console's control handler, which runs on a thread of its own.
std::atomic<HANDLE> g_console{nullptr};
std::atomic<DWORD> g_visible_mode{0};

BOOL WINAPI restore_on_break(DWORD) {
    if (HANDLE console = g_console.load(); console != nullptr) {
        ::SetConsoleMode(console, g_visible_mode.load());
    }
    return FALSE;  // the next handler acts as usual (the default one ends the process)
}

// The console's input: standard input when it is the console, else CONIN$.
class ConsoleInput {
public:
    // GetConsoleMode succeeds only on a console handle, so a standard input redirected to a file
    // or pipe falls through to opening CONIN$, which reaches the console regardless of
    // redirection.
    ConsoleInput() {
        HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        if (in != INVALID_HANDLE_VALUE && in != nullptr && ::GetConsoleMode(in, &mode)) {
            m_handle = in;
            return;
        }
        in = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; m_handle stays null then,
        // which is what read_hidden_line tests.
        if (in == INVALID_HANDLE_VALUE) {
            m_error = last_error();
            return;
        }
        m_handle = in;
        // Only a handle opened here is closed by the destructor; the standard handle belongs to
        // the whole process.
        m_owned = true;
    }
    ~ConsoleInput() {
        if (m_owned) ::CloseHandle(m_handle);
    }
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    HANDLE handle() const { return m_handle; }
    std::error_code error() const { return m_error; }

private:
    HANDLE m_handle = nullptr;
    bool m_owned = false;
    std::error_code m_error;
};

// Echo off for its lifetime; Ctrl-C and closing the console put it back.
class HiddenInput {
public:
    HiddenInput(HANDLE console, DWORD visible) {
        // Both globals are set before the handler is registered, so a Ctrl-C during the read finds
        // the console and the mode to put back.
        g_console = console;
        g_visible_mode = visible;
        ::SetConsoleCtrlHandler(restore_on_break, TRUE);
        // Line input makes the console handle editing keys and hold the text until Enter;
        // processed input turns Ctrl-C into a control event instead of a character. With those two
        // bits and echo set, a visible mode of 0x7 becomes 0x3.
        const DWORD hidden = (visible & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) |
                             ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT;
        m_hidden = ::SetConsoleMode(console, hidden) != 0;
        if (!m_hidden) m_error = last_error();
    }
    ~HiddenInput() {
        ::SetConsoleMode(g_console.load(), g_visible_mode.load());
        ::SetConsoleCtrlHandler(restore_on_break, FALSE);
        g_console = nullptr;
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

    bool hidden() const { return m_hidden; }
    std::error_code error() const { return m_error; }

private:
    bool m_hidden = false;
    std::error_code m_error;
};

// Collects a line in pieces of up to 256 UTF-16 units until one ends in a line feed: 300 units
// plus CR LF arrive as 256 and then 46. Converting only the whole line keeps a surrogate pair
// split across two pieces intact.
std::expected<std::string, std::error_code> read_line(HANDLE console) {
    std::wstring line;
    for (;;) {
        wchar_t buffer[256];
        DWORD count = 0;
        const BOOL read = ::ReadConsoleW(console, buffer, 256, &count, nullptr);
        // Ctrl-C ends the read before the control handler has run.
        if ((!read || count == 0) && detail::interrupt_arrives_within(100)) {
            take_interrupt();
            return std::unexpected(std::make_error_code(std::errc::operation_canceled));
        }
        if (!read) return std::unexpected(last_error());
        // End of input without an interrupt: text already read counts as the answer, while nothing
        // at all is an error. Enter alone arrives as CR LF and so gives an empty string instead.
        if (count == 0) {
            if (line.empty()) return std::unexpected(std::make_error_code(std::errc::io_error));
            break;
        }
        line.append(buffer, count);
        if (line.back() == L'\n') break;
    }
    if (!line.empty() && line.back() == L'\n') line.pop_back();
    if (!line.empty() && line.back() == L'\r') line.pop_back();
    return to_utf8(line);
}

}  // namespace

bool stdin_is_terminal() {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<WindowSize> window_size() {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_OUTPUT_HANDLE), &screen)) {
        return std::nullopt;
    }
    // The window's edges are inclusive, hence the + 1: Top 0 and Bottom 29 make 30 rows. This
    // measures the visible window, not the scrollback buffer.
    const int rows = screen.srWindow.Bottom - screen.srWindow.Top + 1;
    const int columns = screen.srWindow.Right - screen.srWindow.Left + 1;
    if (rows <= 0 || columns <= 0) return std::nullopt;
    return WindowSize{.rows = static_cast<std::size_t>(rows),
                      .columns = static_cast<std::size_t>(columns)};
}

std::expected<std::string, std::error_code> read_hidden_line(
    const std::function<void()>& show_prompt) {
    const ConsoleInput input;
    if (input.handle() == nullptr) return std::unexpected(input.error());
    DWORD visible = 0;
    if (!::GetConsoleMode(input.handle(), &visible)) return std::unexpected(last_error());

    // Declared after `input` so that it is destroyed first: the mode is restored while the console
    // handle is still open. Echo is already off when the prompt appears.
    const HiddenInput hidden(input.handle(), visible);
    if (!hidden.hidden()) return std::unexpected(hidden.error());
    if (show_prompt) show_prompt();
    return read_line(input.handle());
}

}  // namespace quillmar::platform
