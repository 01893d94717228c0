// SPDX-License-Identifier: Apache-2.0
#include "term/line_reader.hpp"

#include "text/unicode.hpp"

namespace quillmar::term {

// Reads lines from a stream and gives the text for a failure; an empty text means the caller must
// decide what the failure means.
std::string_view failure_text(LineFailure failure) {
    switch (failure) {
        case LineFailure::invalid_utf8: return text::k_invalid_utf8_text;
        case LineFailure::read_failed: return k_read_failed_text;
        case LineFailure::end_of_input:
        case LineFailure::interrupted: break;
    }
    return {};
}

std::expected<std::string, LineFailure> StreamLineReader::read_line() {
    std::string line;
    if (!std::getline(m_in, line)) {
        // At the end of input getline fails only if it took no characters, so an unfinished last
        // line is returned first.
        return std::unexpected(m_in.bad() ? LineFailure::read_failed : LineFailure::end_of_input);
    }
    // getline removes only the line feed, so "ab\r\n" arrives as "ab\r".
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!text::is_valid_utf8(line)) return std::unexpected(LineFailure::invalid_utf8);
    return line;
}

}  // namespace quillmar::term
