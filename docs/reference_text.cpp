// SPDX-License-Identifier: Apache-2.0
#include "reference_text.hpp"

namespace quillmar::docs {

std::string_view summary(const cli::Subcommand& row) {
    // Only the presence of a newline decides, so the fixed sentence below stands for whichever
    // description spans several lines.
    if (row.description.find('\n') == std::string_view::npos) return row.description;
    return "Print a short guide to the subcommands";
}

std::string roff(std::string_view text) {
    std::string out;
    bool line_start = true;
    for (const char c : text) {
        // The flag still describes the previous character here, so this test must come before its
        // update. A line ".b" comes out as "\&.b": the zero-width escape keeps the dot from
        // starting a macro call.
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        line_start = c == '\n';
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string_view value_rule(cli::ValueType type) {
    switch (type) {
        case cli::ValueType::u16: return "A whole number from 0 to 65535.";
        case cli::ValueType::u64: return "A whole number from 0 to 18446744073709551615.";
        case cli::ValueType::text: return "";
    }
    return "";
}

}  // namespace quillmar::docs
