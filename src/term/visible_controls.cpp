// SPDX-License-Identifier: Apache-2.0
#include "term/visible_controls.hpp"

#include "text/unicode.hpp"

namespace quillmar::term {

std::string visible_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const text::Decoded d = text::decode_at(text, pos);
        const char32_t c = d.valid ? d.code_point : U'\uFFFD';
        if (c != U'\n' && text::is_control(c)) {
            text::append_braced_escape(out, c);
        } else {
            text::append_utf8(out, c);
        }
        pos += d.length;
    }
    return out;
}

}  // namespace quillmar::term
