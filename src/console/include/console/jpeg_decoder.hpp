// SPDX-License-Identifier: Apache-2.0
#pragma once

// Decodes JPEG pictures into plain RGB pixels.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quillmar::console {

struct RgbImage {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<std::uint8_t> pixels;  // row by row, three bytes (R, G, B) a pixel
};

// The picture in `bytes`, or the decoder's reason when they are not a JPEG
// it can read. Never reads outside `bytes`.
[[nodiscard]] std::expected<RgbImage, std::string> decode_jpeg(
    std::span<const unsigned char> bytes);

}  // namespace quillmar::console
