// SPDX-License-Identifier: Apache-2.0
#include "console/banner.hpp"

#include "console/jpeg_decoder.hpp"
#include "console/text_art.hpp"

namespace quillmar::console {

// Decodes a JPEG, renders it as text art, coloured if the output has colour on, and writes it with
// err_line. An image that cannot be decoded or gives no text is skipped without a message.
void write_banner(term::Output& output, std::span<const unsigned char> jpeg) {
    const auto image = decode_jpeg(jpeg);
    if (!image) return;
    const std::string text = render_text_art(*image, {.columns = k_banner_columns,
                                                      .ramp = k_banner_ramp,
                                                      .colour = output.colour_on(),
                                                      .invert = true});
    if (text.empty()) return;
    output.err_line(text);
}

}  // namespace quillmar::console
