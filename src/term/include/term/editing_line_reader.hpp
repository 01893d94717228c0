// SPDX-License-Identifier: Apache-2.0
#pragma once

// Lines typed at a terminal through the platform's line editor: the reader
// draws each prompt itself, keeps what Up and Down recall, and reports Ctrl-C.

#include <span>
#include <string>

#include "platform/line_editor.hpp"
#include "term/line_reader.hpp"

namespace quillmar::term {

class EditingLineReader final : public LineReader {
public:
    // `colour_on` is the process's colour decision, for the prompts' styles.
    EditingLineReader(platform::LineEditor editor, bool colour_on)
        : m_editor(std::move(editor)), m_colour_on(colour_on) {}

    // A line without a prompt of its own (an answer on a fresh line).
    [[nodiscard]] std::expected<std::string, LineFailure> read_line() override;
    bool draws_prompt() const override { return true; }
    // Before it waits, an interrupt that came earlier (while the program was
    // busy) is forgotten: only a Ctrl-C at this prompt gives up this line.
    [[nodiscard]] std::expected<std::string, LineFailure> read_prompted(
        const LinePrompt& prompt) override;

    // What Up and Down recall at command prompts, oldest first.
    void set_history(std::span<const std::string> lines) { m_editor.set_history(lines); }

private:
    platform::LineEditor m_editor;
    bool m_colour_on;
};

}  // namespace quillmar::term
