// SPDX-License-Identifier: Apache-2.0
#include "platform/windows_command_line.hpp"

#include <string_view>

namespace quillmar::platform {

namespace {

void append_quoted(std::string& line, std::string_view word) {
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string_view::npos) {
        line.append(word);
        return;
    }
    line.push_back('"');
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count literally unless a quote follows them.
        line.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        line.push_back(c);
    }
    // The closing quote must not be escaped by trailing backslashes.
    line.append(backslashes * 2, '\\');
    line.push_back('"');
}

}  // namespace

std::string windows_command_line(std::span<const std::string> words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) line.push_back(' ');
        append_quoted(line, word);
    }
    return line;
}

}  // namespace quillmar::platform
