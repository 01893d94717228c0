// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <vector>

#include "console/banner.hpp"
#include "console/logo.hpp"
#include "console/text_art.hpp"

namespace quillmar::console {
namespace {

// Checks how pictures become text, both through write_banner, which takes JPEG bytes, and through
// render_text_art, which takes pixels. The helpers build small RGB images, catch the two output
// streams separately, split text into rows and strip colour codes. That lets a test compare the
// characters apart from their colours. The expected strings depend on the characters of
// k_banner_ramp, so a new ramp needs new strings here.
std::string without_escapes(const std::string& text) {
    static const std::regex escape("\x1b\\[[0-9;]*m");
    return std::regex_replace(text, escape, "");
}

// A final line feed adds no empty entry: "a\nb\n" and "a\nb" both give two lines, and empty text
// gives none.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

RgbImage image_of(std::size_t width, std::size_t height, std::vector<std::uint8_t> pixels) {
    return {.width = width, .height = height, .pixels = std::move(pixels)};
}

// Each grey is used for red, green and blue, so {0, 60} becomes the six bytes 0, 0, 0, 60, 60, 60
// of a 2 by 1 image.
RgbImage grey_row(const std::vector<std::uint8_t>& greys) {
    std::vector<std::uint8_t> pixels;
    for (std::uint8_t g : greys)
        pixels.insert(pixels.end(), {g, g, g});
    return image_of(greys.size(), 1, std::move(pixels));
}

struct Drawn {
    std::string out;
    std::string err;
};

Drawn draw_banner(std::span<const unsigned char> jpeg, bool colour) {
    std::ostringstream out, err;
    term::Output output(out, err, colour);
    write_banner(output, jpeg);
    return {out.str(), err.str()};
}

TEST(Banner, LogoIsTwentyFiveRowsOfFiftyRampCharactersOnStandardError) {
    const Drawn plain = draw_banner(logo_jpeg(), false);
    const Drawn coloured = draw_banner(logo_jpeg(), true);
    EXPECT_EQ(plain.out, "");
    EXPECT_EQ(coloured.out, "");
    EXPECT_EQ(plain.err.find('\x1b'), std::string::npos);
    EXPECT_NE(coloured.err.find("\x1b[38;2;"), std::string::npos);
    // Colour may add escape codes but must not change a character.
    EXPECT_EQ(without_escapes(coloured.err), plain.err);

    // Checked apart from the rows, since lines_of gives the same result without the last line
    // feed.
    ASSERT_TRUE(plain.err.ends_with("\n"));
    const auto lines = lines_of(plain.err);
    ASSERT_EQ(lines.size(), 25u);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.size(), 50u);
        EXPECT_EQ(line.find_first_not_of(k_banner_ramp), std::string::npos) << line;
    }
    // The logo has ink and paper: both ends of the ramp show.
    EXPECT_NE(plain.err.find('#'), std::string::npos);
    EXPECT_NE(plain.err.find('.'), std::string::npos);
}

TEST(Banner, UndecodableBytesLeaveItOut) {
    const auto logo = logo_jpeg();
    std::vector<unsigned char> damaged(logo.begin(), logo.end());
    // Flips every bit of bytes 20 to 39. The JPEG start marker in the first two bytes stays whole,
    // so the data still begins like a picture.
    for (std::size_t i = 20; i < 40; ++i)
        damaged[i] ^= 0xFF;
    const std::string text = "not a picture";
    // No bytes, plain text, two truncated logos and a damaged one. The second cut takes just the
    // last two bytes, the length of a JPEG end marker, so even a nearly whole picture must be left
    // out. The spans own nothing: text and damaged have to outlive them.
    const std::vector<std::span<const unsigned char>> cases = {
        {},
        {reinterpret_cast<const unsigned char*>(text.data()), text.size()},
        logo.first(600),
        logo.first(logo.size() - 2),
        damaged,
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Drawn drawn = draw_banner(cases[i], true);
        EXPECT_EQ(drawn.out + drawn.err, "") << "case " << i;
    }
}

TEST(TextArt, DarkestCellsTakeTheLastRampEntryWhenInverted) {
    // Six pixels in six columns give each grey its own cell, so the second string is the first one
    // reversed.
    const RgbImage greys = grey_row({0, 60, 100, 150, 200, 255});
    EXPECT_EQ(render_text_art(greys, {.columns = 6, .ramp = k_banner_ramp, .invert = true}),
              "#&*-,.");
    EXPECT_EQ(render_text_art(greys, {.columns = 6, .ramp = k_banner_ramp, .invert = false}),
              ".,-*&#");
}

TEST(TextArt, RowsFollowTheAspectRatioWithCellsTwiceAsTallAsWide) {
    struct Case {
        std::size_t width, height, columns, rows;
    };
    // Rows are columns * height / width / 2: 50 * 200 / 200 / 2 = 25, and 50 * 100 / 400 / 2 =
    // 6.25 gives 6. For 300 by 1 the result is about 0.08, which is raised to 1.
    const Case cases[] = {
        {200, 200, 50, 25}, {400, 100, 50, 6},
        {100, 400, 10, 20}, {300, 1, 50, 1},  // never fewer than one row
        {3, 2, 6, 2},                         // narrower than the text: pixels repeat
    };
    for (const Case& c : cases) {
        // An all-white image makes every cell '#' when not inverted, so comparing whole lines also
        // checks their width.
        const RgbImage image =
            image_of(c.width, c.height, std::vector<std::uint8_t>(c.width * c.height * 3, 255));
        const auto lines =
            lines_of(render_text_art(image, {.columns = c.columns, .ramp = k_banner_ramp}));
        ASSERT_EQ(lines.size(), c.rows) << c.width << "x" << c.height;
        for (const std::string& line : lines)
            EXPECT_EQ(line, std::string(c.columns, '#'));
    }
    EXPECT_EQ(render_text_art({}, {.columns = 50, .ramp = k_banner_ramp}), "");
    // A 2 by 2 image needs 12 bytes and this one has 3; a size that does not match its pixels must
    // give empty text.
    EXPECT_EQ(render_text_art(image_of(2, 2, {1, 2, 3}), {.columns = 2, .ramp = k_banner_ramp}),
              "");
}

TEST(TextArt, EachCellInItsOwnColourCodedOncePerChange) {
    // The two reds share one colour code, blue brings a new one, and a reset ends the text. Red
    // and blue each have one full channel, yet blue counts as darker and gets '#', while red gets
    // '&'.
    const RgbImage red_red_blue = image_of(3, 1, {255, 0, 0, 255, 0, 0, 0, 0, 255});
    EXPECT_EQ(
        render_text_art(red_red_blue,
                        {.columns = 3, .ramp = k_banner_ramp, .colour = true, .invert = true}),
        "\x1b[38;2;255;0;0m&&\x1b[38;2;0;0;255m#\x1b[0m");
}

}  // namespace
}  // namespace quillmar::console
