// SPDX-License-Identifier: Apache-2.0
#pragma once

// Where the console and the credential prompts take typed lines from. The
// interface lets a line-editing reader for terminals replace the plain one
// without touching the commands that read.

#include <expected>
#include <istream>
#include <string>
#include <string_view>

#include "term/style.hpp"

namespace quillmar::term {

enum class LineFailure {
    end_of_input,
    invalid_utf8,  // the line was consumed; the next read gives the next line
    read_failed,
    interrupted,  // Ctrl-C at a terminal: the line was given up
};

inline constexpr std::string_view k_read_failed_text = "Failed to read standard input";

// The text for a failure that is shown to the user (end of input and an
// interrupt have none of their own; callers decide what they mean).
std::string_view failure_text(LineFailure failure);

// A prompt on standard output, for a reader that draws it itself.
struct LinePrompt {
    std::string_view text;
    Style style = plain;
    // A command line, which Up and Down may recall and Tab completes; in an
    // answer to a prompt (a user name, a list) Tab is an ordinary character
    // and nothing browses the commands.
    bool command = false;
};

class LineReader {
public:
    virtual ~LineReader() = default;

    // The next line without its line end (LF or CR LF). A last line that has
    // no line feed is still a line; after it comes end of input.
    [[nodiscard]] virtual std::expected<std::string, LineFailure> read_line() = 0;

    // True for a line editor, which has to draw the prompt to know where the
    // cursor stands: callers then hand the prompt to `read_prompted` instead
    // of writing it.
    virtual bool draws_prompt() const { return false; }

    // The next line after `prompt`; a reader that does not draw prompts
    // ignores it.
    [[nodiscard]] virtual std::expected<std::string, LineFailure> read_prompted(const LinePrompt&) {
        return read_line();
    }
};

// Lines from a standard stream: standard input in the program, a string
// stream in tests.
class StreamLineReader final : public LineReader {
public:
    explicit StreamLineReader(std::istream& in) : m_in(in) {}

    [[nodiscard]] std::expected<std::string, LineFailure> read_line() override;

private:
    std::istream& m_in;
};

}  // namespace quillmar::term
