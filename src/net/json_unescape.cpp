// SPDX-License-Identifier: Apache-2.0
#include "json_unescape.hpp"

#include <cstring>

#include "text/unicode.hpp"

namespace quillmar::net {

namespace {

// `c` in [from, to), or `to`; memchr is what makes long strings cheap.
std::size_t find_in(std::string_view text, char c, std::size_t from, std::size_t to) {
    if (from >= to) return to;
    const void* hit = std::memchr(text.data() + from, c, to - from);
    return hit == nullptr ? to
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

unsigned hex_value(char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    return 0;
}

// The four hex digits after "\u" at `at` (the backslash).
char32_t code_unit_at(std::string_view raw, std::size_t at) {
    char32_t unit = 0;
    for (std::size_t i = at + 2; i < at + 6 && i < raw.size(); ++i)
        unit = unit * 16 + hex_value(raw[i]);
    return unit;
}

char short_escape(char c) {
    switch (c) {
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        default: return c;  // '"', '\\' and '/' stand for themselves
    }
}

}  // namespace

void append_unescaped(std::string_view raw, std::string& out) {
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t backslash = find_in(raw, '\\', pos, raw.size());
        out.append(raw.substr(pos, backslash - pos));
        if (backslash + 1 >= raw.size()) return;
        const char kind = raw[backslash + 1];
        if (kind != 'u') {
            out.push_back(short_escape(kind));
            pos = backslash + 2;
            continue;
        }
        char32_t code_point = code_unit_at(raw, backslash);
        pos = backslash + 6;
        // A high surrogate is always followed by its low one in accepted text.
        if (code_point >= 0xD800 && code_point <= 0xDBFF && pos + 6 <= raw.size()) {
            const char32_t low = code_unit_at(raw, pos);
            code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
            pos += 6;
        }
        text::append_utf8(out, code_point);
    }
}

}  // namespace quillmar::net
