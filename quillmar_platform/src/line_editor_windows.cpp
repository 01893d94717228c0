// SPDX-License-Identifier: Apache-2.0
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstdio>

#include "interrupt_windows.hpp"
#include "platform/interrupt.hpp"
#include "platform/line_editor.hpp"
#include "win32_windows.hpp"

// The console's own cooked mode edits the line and keeps its history; what the
// program offers for completion and recall is not used here.

namespace quillmar::platform {

// Reads lines from the Windows console for a prompt. open succeeds only when standard input and
// output are both consoles, and keeps the input handle here for read_line, which switches the
// console mode for one read and then puts the old one back. The handle is borrowed from the
// process, so destroying the editor closes nothing. A moved-from editor has no state and must not
// be read from.
struct LineEditor::State {
    HANDLE input = nullptr;
};

LineEditor::LineEditor(std::unique_ptr<State> state) : m_state(std::move(state)) {}
LineEditor::LineEditor(LineEditor&& other) noexcept = default;
LineEditor::~LineEditor() = default;

std::expected<LineEditor, std::error_code> LineEditor::open(Completer) {
    HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // Fails for a handle redirected to a file or pipe; the mode itself is not kept.
    if (!::GetConsoleMode(input, &mode) || !::GetConsoleMode(output, &mode)) {
        return std::unexpected(std::make_error_code(std::errc::inappropriate_io_control_operation));
    }
    auto state = std::make_unique<State>();
    state->input = input;
    return LineEditor(std::move(state));
}

std::expected<std::string, EditFailure> LineEditor::read_line(std::string_view prompt, bool) {
    std::string shown;
    for (const char c : prompt) {
        // \1 bytes in the prompt are dropped, not printed.
        if (c != '\1') shown.push_back(c);
    }
    std::fputs(shown.c_str(), stdout);
    std::fflush(stdout);

    DWORD mode = 0;
    if (!::GetConsoleMode(m_state->input, &mode)) return std::unexpected(EditFailure::failed);
    const DWORD cooked = mode | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT;
    ::SetConsoleMode(m_state->input, cooked);

    std::wstring line;
    std::expected<std::string, EditFailure> result = std::unexpected(EditFailure::failed);
    // Each exit from the loop is a break, not a return, so the saved mode is restored below.
    for (;;) {
        wchar_t buffer[512];
        DWORD count = 0;
        const BOOL read = ::ReadConsoleW(m_state->input, buffer, 512, &count, nullptr);
        // Ctrl-C ends the read before the control handler has run.
        if ((!read || count == 0) && detail::interrupt_arrives_within(100)) {
            take_interrupt();
            std::fputs("\n", stdout);
            result = std::unexpected(EditFailure::interrupted);
            break;
        }
        // No interrupt came, so result still holds its initial failed.
        if (!read) break;
        if (count == 0) {
            std::fputs("\n", stdout);
            result = std::unexpected(EditFailure::end_of_input);
            break;
        }
        // Input without a newline yet is kept, and the next read adds to it.
        line.append(buffer, count);
        if (line.back() == L'\n') {
            line.pop_back();
            // "ab" and Enter arrive as "ab\r\n" and leave "ab"; Enter alone gives an empty line,
            // not end of input.
            if (!line.empty() && line.back() == L'\r') line.pop_back();
            // Ctrl-Z at the start of a line is the console's end of input.
            if (line == L"\x1a") {
                result = std::unexpected(EditFailure::end_of_input);
            } else {
                result = to_utf8(line);
            }
            break;
        }
    }
    ::SetConsoleMode(m_state->input, mode);
    return result;
}

void LineEditor::set_history(std::span<const std::string>) {}

}  // namespace quillmar::platform
