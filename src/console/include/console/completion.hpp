// SPDX-License-Identifier: Apache-2.0
#pragma once

// What Tab completes at the console's prompt, taken from the command table.

#include <string_view>

#include "platform/line_editor.hpp"

namespace quillmar::console {

// For the line up to the cursor: the command word first (`help` and `quit`
// included), then the keywords of that command not given yet, nothing where
// a keyword's value belongs, and a command word after `help`. One match is
// completed with a blank after it; several are completed as far as they
// agree, and offered as choices.
platform::CompletionResult complete_console_line(std::string_view before_cursor);

}  // namespace quillmar::console
