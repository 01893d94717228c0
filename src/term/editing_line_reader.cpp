// SPDX-License-Identifier: Apache-2.0
#include "term/editing_line_reader.hpp"

#include "platform/interrupt.hpp"
#include "text/unicode.hpp"

namespace quillmar::term {

namespace {

// The editor's form of a styled prompt: the style's sequences between
// '\x01' marks, which tell the editor they take no room.
std::string editor_prompt(const LinePrompt& prompt, bool colour_on) {
    std::string text;
    const auto invisible = [&](std::string_view sequence) {
        // Without a sequence no marks are added either, so an unstyled prompt reaches the editor
        // as its bare text.
        if (sequence.empty()) return;
        text.push_back('\1');
        text.append(sequence);
        text.push_back('\1');
    };
    // The opening and closing sequences get a pair of marks each, and the text stays outside them
    // because the editor has to count its width.
    invisible(style_opening(prompt.style, colour_on));
    text.append(prompt.text);
    invisible(style_closing(prompt.style, colour_on));
    return text;
}

LineFailure failure_of(platform::EditFailure failure) {
    switch (failure) {
        case platform::EditFailure::end_of_input: return LineFailure::end_of_input;
        case platform::EditFailure::interrupted: return LineFailure::interrupted;
        // Leaves the switch for the return below, which also covers a value that matches no case.
        case platform::EditFailure::failed: break;
    }
    return LineFailure::read_failed;
}

}  // namespace

// The default prompt has no text, is plain and is not a command line, so command recall and
// completion stay off.
std::expected<std::string, LineFailure> EditingLineReader::read_line() { return read_prompted({}); }

std::expected<std::string, LineFailure> EditingLineReader::read_prompted(const LinePrompt& prompt) {
    platform::take_interrupt();
    auto line = m_editor.read_line(editor_prompt(prompt, m_colour_on), prompt.command);
    if (!line) return std::unexpected(failure_of(line.error()));
    // The editor has already handed this line over, so the failure costs only this line and the
    // next call reads a new one.
    if (!text::is_valid_utf8(*line)) return std::unexpected(LineFailure::invalid_utf8);
    // Moved explicitly, because returning the value inside the local result would copy the string.
    return std::move(*line);
}

}  // namespace quillmar::term
