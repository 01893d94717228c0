// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <sstream>
#include <vector>

#include "commands/secret.hpp"

namespace quillmar::commands {
namespace {

// A draw's top six bits, `draw >> 26`, give an index from 0 to 63, but the alphabet has 62
// characters. Redrawing the two surplus values, instead of wrapping them round, keeps the
// characters equally likely. The draw for 61 has its low 26 bits set to show that they have no
// effect.
TEST(Secret, TopSixBitsPickTheCharacterAndSixtyTwoAndSixtyThreeAreRedrawn) {
    // Draws with top bits 62 and 63 are skipped; 0 is "A", 61 is "9".
    std::vector<std::uint32_t> draws{62u << 26, 63u << 26, 0u, 61u << 26 | 0x3FFFFFF, 26u << 26};
    std::size_t next = 0;
    const std::string secret = make_secret([&] {
        return next < draws.size() ? draws[next++] : 52u << 26;  // then "0"
    });
    ASSERT_EQ(secret.size(), SECRET_LENGTH);
    EXPECT_EQ(secret.substr(0, 4), "A9a0");
    // The five listed draws were used up: two skipped and three turned into "A9a". The "0" came
    // from the fallback value.
    EXPECT_EQ(next, draws.size());
}

TEST(Secret, PrintsOneLineOnStandardErrorFromTheAlphabet) {
    std::ostringstream out, err;
    term::Output output(out, err, true);
    ASSERT_TRUE(generate_secret(output));
    EXPECT_EQ(out.str(), "");
    // Checked with ASSERT because `back()` and the indexing below need a string of this length.
    // The exact size also rules out a label or style codes around the secret.
    ASSERT_EQ(err.str().size(), SECRET_LENGTH + 1);
    EXPECT_EQ(err.str().back(), '\n');
    for (std::size_t i = 0; i < SECRET_LENGTH; ++i) {
        EXPECT_NE(SECRET_ALPHABET.find(err.str()[i]), std::string_view::npos);
    }
}

TEST(Secret, TheJsonFormIsOneObjectAloneOnStandardOutput) {
    std::ostringstream out, err;
    term::Output output(out, err, true);
    ASSERT_TRUE(generate_secret(output, AnswerForm::json));
    EXPECT_EQ(err.str(), "");
    const std::string line = out.str();
    const std::string opening = R"({"secret":")";
    // The 3 counts the closing quote, the brace and the line feed. With an opening of 11
    // characters and a secret of 44, the line has 58.
    ASSERT_EQ(line.size(), opening.size() + SECRET_LENGTH + 3) << line;
    EXPECT_TRUE(line.starts_with(opening)) << line;
    EXPECT_TRUE(line.ends_with("\"}\n")) << line;
    const std::string secret = line.substr(opening.size(), SECRET_LENGTH);
    EXPECT_EQ(secret.find_first_not_of(SECRET_ALPHABET), std::string::npos) << line;
}

TEST(Secret, EveryCharacterIsAboutEquallyFrequent) {
    // 5,000 secrets = 220,000 characters, about 3,548 per character with a
    // standard deviation near 59; a 20 % band is far outside chance.
    std::map<char, int> counts;
    std::ostringstream out;
    for (int i = 0; i < 5000; ++i) {
        // A new stream for each secret, so that index 0 is the first character of this secret and
        // not of an earlier one.
        std::ostringstream err;
        term::Output output(out, err, false);
        ASSERT_TRUE(generate_secret(output));
        for (std::size_t c = 0; c < SECRET_LENGTH; ++c)
            ++counts[err.str()[c]];
    }
    // Must come before the loop, where `counts[c]` would insert a zero for a character that was
    // not drawn and so change the size.
    ASSERT_EQ(counts.size(), SECRET_ALPHABET.size());
    // Starting with a double keeps the division from being cut to an integer: 5000.0 * 44 / 62 is
    // about 3548.4, which allows roughly 710 either way.
    const double expected = 5000.0 * SECRET_LENGTH / SECRET_ALPHABET.size();
    for (const char c : SECRET_ALPHABET) {
        EXPECT_NEAR(counts[c], expected, expected * 0.2) << c;
    }
}

}  // namespace
}  // namespace quillmar::commands
