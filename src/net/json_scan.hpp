// SPDX-License-Identifier: Apache-2.0
#pragma once

// Walking JSON text that the JSON reader has already accepted: finding where
// values end and what a string says, without building anything. On text the
// reader would reject the positions are unspecified but stay within it.

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmar::net::json_scan {

// The first position at or after `at` that is not JSON white space.
std::size_t skip_blanks(std::string_view text, std::size_t at);

// The position just past the value that starts at `at` (a string, number,
// literal, or a whole array or object).
std::size_t value_end(std::string_view text, std::size_t at);

// The position just past the closing quote of the string whose opening quote
// is at `at`; `escaped` tells whether a backslash occurs inside.
std::size_t string_end(std::string_view text, std::size_t at, bool& escaped);

// Appends what the string's inner text `raw` (between its quotes) stands
// for, escapes resolved, as UTF-8.
void append_unescaped(std::string_view raw, std::string& out);

}  // namespace quillmar::net::json_scan
