// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <utility>

#include "text/unicode.hpp"

namespace quillmar::text {
namespace {

// Malformed input gives one U+FFFD per part that cannot be continued, not one per run of bad
// bytes. After ED the byte A0 is not allowed, so ED, A0 and 80 are replaced one by one, and C0 AF
// gives two because C0 cannot begin a character.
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

// Lets a reader that gets text in pieces tell "wait for more bytes" from "replace now". The bytes
// must be a proper beginning of a character: E2 82 could still be completed, whereas FF begins
// none and E0 does not allow 80 after it.
TEST(Utf8, OnlyASequenceCutShortAtTheEndIsTruncated) {
    const std::pair<std::string_view, bool> cases[] = {
        {"\xE2\x82", true}, {"\xF0\x9F\x98", true},
        {"\xC3", true},     {"\xE2\x41", false},  // a wrong second byte cannot be completed
        {"\xFF", false},    {"\xE0\x80", false},
    };
    for (const auto& [bytes, truncated] : cases) {
        // Decodes at offset 0, so the whole of `bytes` is the sequence looked at. Both kinds are
        // invalid; `truncated` is what tells them apart.
        const Decoded d = decode_at(bytes, 0);
        EXPECT_FALSE(d.valid) << bytes;
        EXPECT_EQ(d.truncated, truncated) << bytes;
    }
}

// A high unit followed by a low one makes one character. A unit without its partner becomes U+FFFD
// in one mode and its own three-byte form in the other, which preserves the unit.
TEST(Utf16, PairsJoinAndAnUnpairedSurrogateIsReplacedOrKept) {
    struct Case {
        std::u16string units;
        std::string replaced;
        std::string kept;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const Case cases[] = {
        {u"caf\u00e9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {u"\xD83D\xDE00!", "\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},
        {u"a\xD800", "a" + fffd, "a\xED\xA0\x80"},          // high alone at the end
        {u"\xDC00\x0061", fffd + "a", "\xED\xB0\x80\x61"},  // low alone
        {u"\xD800\xD800\xDC00", fffd + "\xF0\x90\x80\x80", "\xED\xA0\x80\xF0\x90\x80\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16_to_utf8(c.units, UnpairedSurrogate::replace), c.replaced);
        EXPECT_EQ(utf16_to_utf8(c.units, UnpairedSurrogate::keep), c.kept);
        // The two results differ just where a unit had no partner, so equality also marks the
        // cases whose kept form is valid UTF-8.
        EXPECT_EQ(is_valid_utf8(c.kept), c.kept == c.replaced);  // a kept one is refused later
    }
}

TEST(WhiteSpace, TrimAndSplitUseTheUnicodeSet) {
    EXPECT_EQ(trim("  alice \r\n"), "alice");
    EXPECT_EQ(trim("\xE3\x80\x80x\xC2\x85"), "x");  // U+3000 and U+0085
    EXPECT_EQ(trim_end(" a\t\x0B\x0C"), " a");
    EXPECT_EQ(trim("\xE2\x80\x8B"), "\xE2\x80\x8B");  // zero-width space is not white space
    EXPECT_EQ(trim(" \t "), "");

    // Written as two literals so that "b" is not read as a further digit of the escape \x83. Runs
    // of separators and those at the ends yield no empty words, which is why three are expected.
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
