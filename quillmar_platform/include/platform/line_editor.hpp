// SPDX-License-Identifier: Apache-2.0
#pragma once

// Line editing on the process's terminal (standard input and output): cursor
// keys, word moves, history and Tab completion through the system's line
// editor on POSIX; the console's own editing and history (cooked mode) on
// Windows, where completion and the history given here are not used.

#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillmar::platform {

// What Tab does with the line up to the cursor: `insert` goes in at the
// cursor; when there is nothing to insert, `choices` are listed below the
// line (two or more) or the terminal beeps (none).
struct CompletionResult {
    std::string insert;
    std::vector<std::string> choices;
};
using Completer = std::function<CompletionResult(std::string_view before_cursor)>;

enum class EditFailure {
    end_of_input,  // Ctrl-D on an empty line, or the terminal's end
    interrupted,   // Ctrl-C, while an InterruptScope lives (the interrupt is taken)
    failed,
};

class LineEditor {
public:
    // An editor on standard input and output; fails when either is not a
    // terminal or the editor cannot be set up.
    [[nodiscard]] static std::expected<LineEditor, std::error_code> open(Completer completer);

    LineEditor(LineEditor&& other) noexcept;
    LineEditor& operator=(LineEditor&&) = delete;
    ~LineEditor();

    // Shows `prompt` and reads one line, returned without its line end, as
    // typed (bytes that are not UTF-8 included). Bytes between two '\x01' in
    // the prompt take no room on the screen (colour sequences). On a
    // `command` line Up, Down and Ctrl-R browse the history and Tab
    // completes; elsewhere (an answer to a prompt) they find nothing and Tab
    // is an ordinary character.
    // After an end of input or an interrupt the cursor stands at the start of
    // a fresh line.
    [[nodiscard]] std::expected<std::string, EditFailure> read_line(std::string_view prompt,
                                                                    bool command);

    // Replaces what the history holds, oldest first.
    void set_history(std::span<const std::string> lines);

private:
    struct State;
    explicit LineEditor(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace quillmar::platform
