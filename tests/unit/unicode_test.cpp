// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "text/unicode.hpp"

namespace quillmar::text {
namespace {

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidPart) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFFz", "a" + fffd + "z"},
        {"\xE2\x82", fffd},                               // truncated three-byte sequence: one unit
        {"\xE0\x80", fffd + fffd},                        // overlong lead rejects its second byte
        {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
        {"\xC0\xAF", fffd + fffd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_lossy(c.input), c.expected) << c.input;
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
    }
}

TEST(WhiteSpace, TrimAndSplitUseTheUnicodeSet) {
    EXPECT_EQ(trim("  alice \r\n"), "alice");
    EXPECT_EQ(trim("\xE3\x80\x80x\xC2\x85"), "x");  // U+3000 and U+0085
    EXPECT_EQ(trim_end(" a\t\x0B\x0C"), " a");
    EXPECT_EQ(trim("\xE2\x80\x8B"), "\xE2\x80\x8B");  // zero-width space is not white space
    EXPECT_EQ(trim(" \t "), "");

    const auto words = split_white_space(
        "  list-owners \t a\xE2\x80\x83"
        "b  ");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "list-owners");
    EXPECT_EQ(words[1], "a");
    EXPECT_EQ(words[2], "b");
    EXPECT_TRUE(split_white_space(" \r\n").empty());
}

}  // namespace
}  // namespace quillmar::text
