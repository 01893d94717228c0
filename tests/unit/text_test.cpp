/*
 * Checks the text helpers by tables of input and expected result: decoding UTF-8 with replacement,
 * trimming and splitting at Unicode white space, and reading unsigned decimal numbers. The tests
 * share no state and can run in any order. The decoding test also ties two functions together,
 * since text must count as valid exactly when decoding leaves it unchanged. The number test
 * expects either a value or one error kind, and so fixes which error wins when input is wrong in
 * two ways.
 */
#include <gtest/gtest.h>

#include "text/integer.hpp"
#include "text/unicode.hpp"

namespace quillmar::text {
namespace {

TEST(Utf8, LossyDecodingReplacesEachMaximalInvalidPart) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // The number of replacements depends on how far a sequence could still have become a
    // character. E2 82 is a proper beginning and gives one, while 80 cannot follow E0, so the two
    // bytes are replaced separately.
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFFz", "a" + fffd + "z"},
        {"\xE2\x82", fffd},                          // truncated three-byte sequence: one unit
        {"\xE0\x80", fffd + fffd},                   // overlong lead rejects its second byte
        {"\xED\xA0\x80", fffd + fffd + fffd},        // surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
        {"\xC0\xAF", fffd + fffd},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode_lossy(c.input), c.expected) << c.input;
        // Saves a separate field for validity: a replacement changes the text, so equal input and
        // output mean that nothing was invalid.
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
    }
}

TEST(WhiteSpace, TrimAndSplitUseTheUnicodeSet) {
    EXPECT_EQ(trim("  alice \r\n"), "alice");
    EXPECT_EQ(trim("\xE3\x80\x80x\xC2\x85"), "x");  // U+3000 and U+0085
    EXPECT_EQ(trim_end(" a\t\x0B\x0C"), " a");
    EXPECT_EQ(trim("\xE2\x80\x8B"), "\xE2\x80\x8B");  // zero-width space is not white space
    EXPECT_EQ(trim(" \t "), "");

    // The literal is split before "b" because a hex escape takes in as many hex digits as follow,
    // and "b" is one. The escaped bytes are U+2003, which separates words like a space.
    const auto words = split_white_space("  list-owners \t a\xE2\x80\x83" "b  ");
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0], "list-owners");
    EXPECT_EQ(words[1], "a");
    EXPECT_EQ(words[2], "b");
    EXPECT_TRUE(split_white_space(" \r\n").empty());
}

TEST(UnsignedReader, FollowsTheDecimalRule) {
    struct Case {
        std::string text;
        std::uint64_t max;
        std::optional<std::uint64_t> value;
        std::optional<IntegerError> error;
    };
    // Digits are read from the left, and the first trouble decides. Twenty nines pass the 64-bit
    // limit before the "a" is reached, so that text is too large, while "12a" is an invalid digit.
    // A lone "+" is also an invalid digit, not empty input.
    const Case cases[] = {
        {"0", 0xFFFF, 0, {}},
        {"+8080", 0xFFFF, 8080, {}},
        {"080", 0xFFFF, 80, {}},
        {"65535", 0xFFFF, 65535, {}},
        {"65536", 0xFFFF, {}, IntegerError::too_large},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX, {}},
        {"18446744073709551616", UINT64_MAX, {}, IntegerError::too_large},
        {"99999999999999999999a", UINT64_MAX, {}, IntegerError::too_large},
        {"", UINT64_MAX, {}, IntegerError::empty},
        {"+", UINT64_MAX, {}, IntegerError::invalid_digit},
        {"-", UINT64_MAX, {}, IntegerError::invalid_digit},
        {"-0", UINT64_MAX, {}, IntegerError::invalid_digit},
        {"++1", UINT64_MAX, {}, IntegerError::invalid_digit},
        {" 80", 0xFFFF, {}, IntegerError::invalid_digit},
        {"0x10", 0xFFFF, {}, IntegerError::invalid_digit},
        {"12a", 0xFFFFFFFF, {}, IntegerError::invalid_digit},
        {"4294967296", 0xFFFFFFFF, {}, IntegerError::too_large},
    };
    for (const Case& c : cases) {
        const auto result = parse_unsigned(c.text, c.max);
        // A case has either `value` or `error`, and this picks which one to compare. The ASSERT in
        // each branch stops the test before the result is read as the kind it is not.
        if (c.value) {
            ASSERT_TRUE(result.has_value()) << c.text;
            EXPECT_EQ(*result, *c.value) << c.text;
        } else {
            ASSERT_FALSE(result.has_value()) << c.text;
            EXPECT_EQ(result.error(), *c.error) << c.text;
        }
    }
}

}  // namespace
}  // namespace quillmar::text
