// SPDX-License-Identifier: Apache-2.0
// The general-category table generated from the Unicode Character Database.

#include <gtest/gtest.h>

#include <cstdint>

#include "text/general_category.hpp"

namespace quillmar::text {
namespace {

// Looks up the general category of chosen code points and compares it with the table, mostly at
// the edges of ranges, where an off-by-one would show.
TEST(GeneralCategory, ReadsSingleEntriesRangesAndGaps) {
    using enum GeneralCategory;
    // Neighbours pin down the edges: 0x4DBF is still Lo but 0x4DC0 is So. Unassigned values, and
    // those above 0x10FFFF, give Cn and no error.
    const std::pair<char32_t, GeneralCategory> cases[] = {
        {U'\0', Cc},
        {U' ', Zs},
        {U'A', Lu},
        {U'a', Ll},
        {0x7F, Cc},
        {0xA0, Zs},
        {0xAD, Cf},
        {0x300, Mn},
        {0x378, Cn},
        {0x488, Me},
        {0x1C5, Lt},
        {0x2028, Zl},
        {0x2029, Zp},
        {0x200B, Cf},
        {0x20AC, Sc},
        // First/Last pairs stand for whole ranges, up to and including Last.
        {0x3400, Lo},
        {0x4DBF, Lo},
        {0x4DC0, So},
        {0xAC00, Lo},
        {0xD7A3, Lo},
        {0xD7A4, Cn},
        {0xD800, Cs},
        {0xDFFF, Cs},
        {0xE000, Co},
        {0xF8FF, Co},
        {0xFFFE, Cn},
        {0x1F600, So},
        {0xE0001, Cf},
        {0xF0000, Co},
        {0x10FFFD, Co},
        {0x10FFFE, Cn},
        {0x10FFFF, Cn},
        {0x110000, Cn},
        {0xFFFFFFFF, Cn},
    };
    for (const auto& [code_point, category] : cases) {
        // The cast makes the value print as a number; C++20 does not allow a char32_t to be
        // streamed to a narrow stream.
        EXPECT_EQ(general_category(code_point), category)
            << std::hex << static_cast<std::uint32_t>(code_point);
    }
}

TEST(GeneralCategory, ComesFromUnicode15) { EXPECT_EQ(unicode_version(), "15.0.0"); }

}  // namespace
}  // namespace quillmar::text
