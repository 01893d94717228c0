#pragma once

// Where the console and the credential prompts take typed lines from. The
// interface lets a line-editing reader for terminals replace the plain one
// without touching the commands that read.

#include <expected>
#include <istream>
#include <string>
#include <string_view>

namespace quillmar::term {

enum class LineFailure {
    end_of_input,
    invalid_utf8,  // the line was consumed; the next read gives the next line
    read_failed,
};

inline constexpr std::string_view READ_FAILED_TEXT = "Failed to read standard input";

// The text for a failure that is shown to the user (end of input has none
// of its own; callers decide what it means).
std::string_view failure_text(LineFailure failure);

class LineReader {
  public:
    virtual ~LineReader() = default;

    // The next line without its line end (LF or CR LF). A last line that has
    // no line feed is still a line; after it comes end of input.
    virtual std::expected<std::string, LineFailure> read_line() = 0;
};

// Lines from a standard stream: standard input in the program, a string
// stream in tests.
class StreamLineReader final : public LineReader {
  public:
    explicit StreamLineReader(std::istream& in) : m_in(in) {}

    std::expected<std::string, LineFailure> read_line() override;

  private:
    std::istream& m_in;
};

}  // namespace quillmar::term
