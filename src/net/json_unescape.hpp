// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the text of a JSON string stands for, for strings the JSON reader has
// already accepted (and the tape marks as holding escapes).

#include <string>
#include <string_view>

namespace quillmar::net {

// Appends what the string's inner text `raw` (between its quotes) stands
// for, escapes resolved, as UTF-8.
void append_unescaped(std::string_view raw, std::string& out);

}  // namespace quillmar::net
