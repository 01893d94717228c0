// SPDX-License-Identifier: Apache-2.0
#pragma once

// Text from outside (settings, paths, environment values, the engine's
// texts) made safe to show on a terminal, where control characters would
// move the cursor, clear the screen or retitle the window.

#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace quillmar::term {

// `text` with every control character (C0, DEL, C1) except the line feed
// written in the braced form of the request text (ESC as \u{1b}), and every
// byte sequence that is not UTF-8 as U+FFFD. Never fails.
std::string visible_controls(std::string_view text);

// A stream buffer that passes what is written to it on to `target` as
// visible_controls shows it, for a text too long to hold whole: a character
// split between two writes is shown as the whole text would show it. Bytes
// of a character still incomplete are passed on when the buffer is destroyed.
class VisibleControlsBuffer final : public std::streambuf {
public:
    explicit VisibleControlsBuffer(std::ostream& target) : m_target(target) {}
    ~VisibleControlsBuffer() override;
    VisibleControlsBuffer(const VisibleControlsBuffer&) = delete;
    VisibleControlsBuffer& operator=(const VisibleControlsBuffer&) = delete;

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int_type overflow(int_type c) override;

private:
    void pass_on(std::string_view text);

    std::ostream& m_target;
    std::string m_held;  // the start of a character the next write may complete
};

}  // namespace quillmar::term
