// SPDX-License-Identifier: Apache-2.0
#pragma once

// UTF-8 and Unicode white-space helpers shared by every layer (no dependencies).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar::text {

// One decoded step: a code point and how many bytes it took. An invalid
// sequence is reported as `valid == false` with the length of its maximal
// valid prefix (at least 1), the unit that lossy decoding replaces.
struct Decoded {
    char32_t code_point = 0;
    std::size_t length = 1;
    bool valid = false;
    // Invalid only because the bytes end early: more bytes could complete it.
    bool truncated = false;
};

// Decodes the sequence starting at `bytes[pos]`; `pos` must be in range.
Decoded decode_at(std::string_view bytes, std::size_t pos);

bool is_valid_utf8(std::string_view bytes);

// The error text for input that must be UTF-8 and is not.
inline constexpr std::string_view k_invalid_utf8_text = "stream did not contain valid UTF-8";

// Replaces every maximal invalid subsequence with U+FFFD; never fails.
std::string decode_lossy(std::string_view bytes);

// The Unicode White_Space property (25 code points).
bool is_white_space(char32_t c);

// Trims Unicode white space; the input must be valid UTF-8.
std::string_view trim(std::string_view s);
std::string_view trim_end(std::string_view s);

// Splits at runs of Unicode white space; never yields empty pieces.
std::vector<std::string_view> split_white_space(std::string_view s);

// Appends the UTF-8 encoding of `c`.
void append_utf8(std::string& out, char32_t c);

// What becomes of a UTF-16 surrogate that has no partner.
enum class UnpairedSurrogate {
    replace,  // U+FFFD
    // Its generalised UTF-8 form (ED A0 80 to ED BF BF), which no UTF-8 check
    // accepts, so the text is refused later as any text that is not UTF-8.
    keep,
};

// UTF-16 code units as UTF-8.
std::string utf16_to_utf8(std::u16string_view units, UnpairedSurrogate unpaired);

// Appends `c` in the visible braced form: a backslash, "u{", its hex digits
// in lower case without leading zeros, "}" (ESC is \u{1b}).
void append_braced_escape(std::string& out, char32_t c);

// A control character: C0 (U+0000 to U+001F), DEL or C1 (U+0080 to U+009F).
bool is_control(char32_t c);

}  // namespace quillmar::text
