// SPDX-License-Identifier: Apache-2.0
#include "console/text_art.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quillmar::console {

namespace {

using Rgb = std::array<std::uint8_t, 3>;

// A half-open range of pixel positions: `begin` belongs to it, `end` does not.
struct Span {
    std::size_t begin;
    std::size_t end;
};

// The pixels that cell `index` of `cells` covers along a side of `length`
// pixels; never empty, so a picture narrower than the text still draws.
Span cell_span(std::size_t index, std::size_t cells, std::size_t length) {
    // Neighbouring cells share their boundary, so no pixel is skipped: 10 pixels over 4 cells give
    // 0-2, 2-5, 5-7 and 7-10. With 2 pixels over 4 cells the division alone would leave some
    // ranges empty; forcing at least one pixel gives 0-1, 0-1, 1-2 and 1-2, so pixels repeat.
    const std::size_t begin = std::min(index * length / cells, length - 1);
    const std::size_t end = std::max(begin + 1, (index + 1) * length / cells);
    return {begin, std::min(end, length)};
}

Rgb average_colour(const RgbImage& image, Span xs, Span ys) {
    std::array<std::uint64_t, 3> sum{};
    for (std::size_t y = ys.begin; y < ys.end; ++y) {
        for (std::size_t x = xs.begin; x < xs.end; ++x) {
            const std::size_t at = (y * image.width + x) * 3;
            for (std::size_t c = 0; c < 3; ++c)
                sum[c] += image.pixels[at + c];
        }
    }
    // Never zero, because `cell_span` returns no empty range; the division below relies on that.
    const std::uint64_t count = (xs.end - xs.begin) * (ys.end - ys.begin);
    Rgb average{};
    for (std::size_t c = 0; c < 3; ++c) {
        // Adding half the count rounds to nearest: a sum of 7 over 4 pixels gives (7 + 2) / 4 = 2,
        // where plain division would give 1.
        average[c] = static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    }
    return average;
}

// Relative luminance (sRGB weights) on the 0..255 scale.
unsigned luminance(const Rgb& rgb) {
    // The weights add up to 10000, so white comes out as exactly 255 and the result stays within
    // the scale.
    return (2126u * rgb[0] + 7152u * rgb[1] + 722u * rgb[2]) / 10000u;
}

char ramp_character(const Rgb& rgb, const TextArtSettings& settings) {
    const std::size_t steps = settings.ramp.size();
    // Splits the 256 levels evenly over the ramp. With 10 characters, luminance 128 gives 1280 /
    // 256 = 5 and 255 gives 9, the last index.
    const std::size_t step = std::min<std::size_t>(luminance(rgb) * steps / 256, steps - 1);
    return settings.ramp[settings.invert ? steps - 1 - step : step];
}

void append_colour(std::string& out, const Rgb& rgb) {
    out += "\x1b[38;2;";
    out += std::to_string(rgb[0]);
    out += ';';
    out += std::to_string(rgb[1]);
    out += ';';
    out += std::to_string(rgb[2]);
    out += 'm';
}

}  // namespace

std::string render_text_art(const RgbImage& image, const TextArtSettings& settings) {
    // The pixel count must match the dimensions, since `average_colour` indexes the buffer without
    // checking.
    if (image.width == 0 || image.height == 0 || settings.columns == 0 || settings.ramp.empty() ||
        image.pixels.size() != image.width * image.height * 3) {
        return {};
    }
    const std::size_t columns = settings.columns;
    // Rounded columns * height / (2 * width): a cell is twice as tall as wide.
    const std::size_t rows =
        std::max<std::size_t>(1, (columns * image.height + image.width) / (2 * image.width));

    std::string out;
    // Room for the longest case. A colour sequence takes at most 19 characters, plus the cell's
    // own character makes 20; the extra column covers the line feed and the reset.
    out.reserve(rows * (columns + 1) * (settings.colour ? 20 : 1));
    for (std::size_t row = 0; row < rows; ++row) {
        if (row > 0) out += '\n';
        const Span ys = cell_span(row, rows, image.height);
        // Empty again for each row, because the previous row ended with a colour reset. An empty
        // value differs from any colour, so the first character of a row sets its colour.
        std::optional<Rgb> current;
        for (std::size_t column = 0; column < columns; ++column) {
            const Rgb rgb = average_colour(image, cell_span(column, columns, image.width), ys);
            if (settings.colour && rgb != current) {
                append_colour(out, rgb);
                current = rgb;
            }
            out += ramp_character(rgb, settings);
        }
        if (settings.colour) out += "\x1b[0m";
    }
    return out;
}

}  // namespace quillmar::console
