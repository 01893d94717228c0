// SPDX-License-Identifier: Apache-2.0
#pragma once

// Draws a picture as text: one ramp character per cell of the picture,
// optionally in the cell's 24-bit colour.

#include <cstddef>
#include <string>
#include <string_view>

#include "console/jpeg_decoder.hpp"

namespace quillmar::console {

struct TextArtSettings {
    std::size_t columns = 0;
    // One character per entry, from the darkest cell to the brightest
    // (the other way round when `invert`).
    std::string_view ramp;
    bool colour = false;
    bool invert = false;
};

// The picture as rows of `columns` characters separated by line feeds (the
// last row has none). The number of rows follows the picture's aspect ratio,
// with a character cell twice as tall as wide, and is at least one. With
// `colour` each character is preceded by ESC [38;2;R;G;Bm whenever the colour
// changes and every row ends with ESC [0m. An empty picture, ramp or width
// gives an empty text.
std::string render_text_art(const RgbImage& image, const TextArtSettings& settings);

}  // namespace quillmar::console
