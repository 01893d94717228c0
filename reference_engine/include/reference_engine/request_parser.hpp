// SPDX-License-Identifier: Apache-2.0
#pragma once

// Reads the one-line request text the front end sends: {"key": ["item", ...], ...}
// with the escapes \\ \" \t \r \n \0 and \u{hex}.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmar::reference_engine {

using RequestEntries = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The entries in the order they were written, or why the text is not a
// request. Blanks between tokens are allowed; a key given twice, an unknown
// escape, a code point that is not a Unicode scalar value, or anything after
// the closing brace but white space is an error.
[[nodiscard]] std::expected<RequestEntries, std::string> parse_request(std::string_view text);

}  // namespace quillmar::reference_engine
