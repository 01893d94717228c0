// SPDX-License-Identifier: Apache-2.0
#include "console/jpeg_decoder.hpp"

#include <climits>
#include <memory>

// The one place the decoder's implementation is compiled; only JPEG is
// needed, and only from memory.
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

namespace quillmar::console {

// Returns either the decoded picture or a message that says why there is none. Nothing is written
// to the output here, so reporting is up to the caller.
std::expected<RgbImage, std::string> decode_jpeg(std::span<const unsigned char> bytes) {
    // The decoder takes its length as an int, so a larger size would change value in the cast
    // below.
    if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::unexpected(std::string("no picture data"));
    }
    int width = 0;
    int height = 0;
    int components = 0;
    // Asking for three components makes the decoder expand a greyscale file to RGB as well.
    // `components` receives the file's own count, which plays no part in the size below.
    constexpr int rgb = 3;
    // The buffer comes from the decoder's allocator and must go back through `stbi_image_free`.
    // Holding it here releases it on every way out, even if copying the pixels throws.
    std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> pixels(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                              &components, rgb),
        &stbi_image_free);
    if (pixels == nullptr) return std::unexpected(std::string(stbi_failure_reason()));

    RgbImage image{.width = static_cast<std::size_t>(width),
                   .height = static_cast<std::size_t>(height),
                   .pixels = {}};
    // Three bytes per pixel with no padding between rows: a 4 by 2 picture takes 24 bytes.
    const std::size_t size = image.width * image.height * rgb;
    image.pixels.assign(pixels.get(), pixels.get() + size);
    return image;
}

}  // namespace quillmar::console
