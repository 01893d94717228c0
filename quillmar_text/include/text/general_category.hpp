// SPDX-License-Identifier: Apache-2.0
#pragma once

// The Unicode general category of a code point, from a table generated from
// the Unicode Character Database, so every platform answers the same.

#include <cstdint>
#include <string_view>

namespace quillmar::text {

// The thirty categories of UnicodeData.txt; Cn is "unassigned".
enum class GeneralCategory : std::uint8_t {
    Lu,
    Ll,
    Lt,
    Lm,
    Lo,
    Mn,
    Mc,
    Me,
    Nd,
    Nl,
    No,
    Pc,
    Pd,
    Ps,
    Pe,
    Pi,
    Pf,
    Po,
    Sm,
    Sc,
    Sk,
    So,
    Zs,
    Zl,
    Zp,
    Cc,
    Cf,
    Cs,
    Co,
    Cn,
};

// The category of `c`; Cn for code points the database does not assign and
// for values beyond U+10FFFF.
GeneralCategory general_category(char32_t c);

// The version of the Unicode Character Database the table comes from.
std::string_view unicode_version();

}  // namespace quillmar::text
