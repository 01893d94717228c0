// SPDX-License-Identifier: Apache-2.0
#include "text/unicode.hpp"

#include <algorithm>
#include <array>

namespace quillmar::text {

namespace {

// Decodes, checks, trims, splits and encodes UTF-8 text. decode_at is the core: validation, lossy
// decoding and the white-space helpers step through the text by the length it reports, taking a
// shortcut for ASCII bytes. In the other direction, append_utf8 encodes one code point and
// utf16_to_utf8 builds on it. The functions share no changing state, and those that return views
// point into the caller's text, which must outlive them.
bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

bool is_ascii(char c) { return static_cast<unsigned char>(c) < 0x80; }

// The ASCII members of the White_Space set: tab to carriage return, space.
bool is_ascii_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Which second bytes are valid after a given lead byte (Unicode table 3-7).
bool second_byte_ok(unsigned char lead, unsigned char b) {
    // The narrowed ranges shut out overlong forms after E0 and F0, surrogates after ED, and values
    // beyond U+10FFFF after F4.
    switch (lead) {
        case 0xE0: return b >= 0xA0 && b <= 0xBF;
        case 0xED: return b >= 0x80 && b <= 0x9F;
        case 0xF0: return b >= 0x90 && b <= 0xBF;
        case 0xF4: return b >= 0x80 && b <= 0x8F;
        default: return is_continuation(b);
    }
}

constexpr std::array<char32_t, 25> k_white_space = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

// Length in bytes of the white-space character that ends at `end`, or 0.
std::size_t white_space_before(std::string_view s, std::size_t end) {
    // Padding and line ends are ASCII: decide those without decoding.
    if (is_ascii(s[end - 1])) return is_ascii_white_space(s[end - 1]) ? 1 : 0;
    // Steps back over continuation bytes to the lead byte. Three bytes are enough because the
    // highest white-space character, U+3000, is E3 80 80. The decoded length must equal len, so
    // that the character ends exactly at the given end.
    for (std::size_t len = 1; len <= 3 && len <= end; ++len) {
        const std::size_t start = end - len;
        if (is_continuation(static_cast<unsigned char>(s[start]))) continue;
        const Decoded d = decode_at(s, start);
        return d.valid && d.length == len && is_white_space(d.code_point) ? len : 0;
    }
    return 0;
}

std::size_t white_space_at(std::string_view s, std::size_t pos) {
    if (is_ascii(s[pos])) return is_ascii_white_space(s[pos]) ? 1 : 0;
    const Decoded d = decode_at(s, pos);
    return d.valid && is_white_space(d.code_point) ? d.length : 0;
}

}  // namespace

// Collects the payload bits of the lead byte, then six more from each continuation byte. E2 82 AC
// goes from 0x2 to 0x82 to 0x20AC.
Decoded decode_at(std::string_view bytes, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) return {lead, 1, true};
    std::size_t need = 0;
    char32_t cp = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
    } else {
        // Continuation bytes cannot start a character, C0 and C1 could only start overlong forms,
        // and F5 and above would exceed U+10FFFF.
        return {0, 1, false};
    }
    std::size_t len = 1;
    while (len <= need) {
        if (pos + len >= bytes.size()) return {0, len, false, true};
        const auto b = static_cast<unsigned char>(bytes[pos + len]);
        const bool ok = len == 1 ? second_byte_ok(lead, b) : is_continuation(b);
        // The offending byte is not counted, so the next step starts with it: E2 82 41 yields an
        // invalid step of length 2 and then the letter A.
        if (!ok) return {0, len, false};
        cp = (cp << 6) | (b & 0x3F);
        ++len;
    }
    return {cp, len, true};
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t pos = 0; pos < bytes.size();) {
        // ASCII fast path: most of what we check is plain ASCII.
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const Decoded d = decode_at(bytes, pos);
        if (!d.valid) return false;
        pos += d.length;
    }
    return true;
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    // Only a first estimate: a single invalid byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        // ASCII runs are copied whole: most of what is decoded is plain ASCII.
        const std::size_t run = static_cast<std::size_t>(
            std::find_if_not(bytes.begin() + static_cast<std::ptrdiff_t>(pos), bytes.end(),
                             is_ascii) -
            bytes.begin());
        out.append(bytes.substr(pos, run - pos));
        pos = run;
        if (pos == bytes.size()) break;
        const Decoded d = decode_at(bytes, pos);
        if (d.valid) {
            out.append(bytes.substr(pos, d.length));
        } else {
            out.append("\xEF\xBF\xBD");
        }
        pos += d.length;
    }
    return out;
}

bool is_white_space(char32_t c) {
    return std::find(k_white_space.begin(), k_white_space.end(), c) != k_white_space.end();
}

std::string_view trim_end(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0) {
        const std::size_t len = white_space_before(s, end);
        if (len == 0) break;
        end -= len;
    }
    return s.substr(0, end);
}

// The end goes first, so a text of nothing but white space is already empty when the loop for the
// start begins.
std::string_view trim(std::string_view s) {
    s = trim_end(s);
    std::size_t start = 0;
    while (start < s.size()) {
        const std::size_t len = white_space_at(s, start);
        if (len == 0) break;
        start += len;
    }
    return s.substr(start);
}

// word_start is npos while between words, which is how a run of several blanks yields no empty
// piece. Invalid bytes count as part of a word, and the position still moves on by at least one.
std::vector<std::string_view> split_white_space(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    std::size_t word_start = std::string_view::npos;
    while (pos < s.size()) {
        const std::size_t len = white_space_at(s, pos);
        if (len > 0) {
            if (word_start != std::string_view::npos) {
                words.push_back(s.substr(word_start, pos - word_start));
                word_start = std::string_view::npos;
            }
            pos += len;
            continue;
        }
        if (word_start == std::string_view::npos) word_start = pos;
        pos += decode_at(s, pos).length;
    }
    // The last word has no white space after it to close it in the loop.
    if (word_start != std::string_view::npos) words.push_back(s.substr(word_start));
    return words;
}

// Surrogates are not refused but get the three-byte form, which utf16_to_utf8 relies on for
// UnpairedSurrogate::keep.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string utf16_to_utf8(std::u16string_view units, UnpairedSurrogate unpaired) {
    const auto is_high = [](char32_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const auto is_low = [](char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        if (is_high(c) && i + 1 < units.size() && is_low(units[i + 1])) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. The
            // extra increment then skips the low half, which has been used up.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(units[i + 1]) - 0xDC00);
            ++i;
        } else if ((is_high(c) || is_low(c)) && unpaired == UnpairedSurrogate::replace) {
            c = 0xFFFD;
        }
        append_utf8(out, c);
    }
    return out;
}

void append_braced_escape(std::string& out, char32_t c) {
    constexpr std::string_view k_digits = "0123456789abcdef";
    std::string hex;
    do {
        hex.insert(hex.begin(), k_digits[c & 0xF]);
        c >>= 4;
    } while (c != 0);
    out += "\\u{" + hex + "}";
}

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

}  // namespace quillmar::text
