// SPDX-License-Identifier: Apache-2.0
#pragma once

// Text from outside (the engine's error texts) made safe to show on a
// terminal, where control characters would move the cursor, clear the screen
// or retitle the window.

#include <string>
#include <string_view>

namespace quillmar::term {

// `text` with every control character (C0, DEL, C1) except the line feed
// written in the braced form of the request text (ESC as \u{1b}), and every
// byte sequence that is not UTF-8 as U+FFFD. Never fails.
std::string visible_controls(std::string_view text);

}  // namespace quillmar::term
