// SPDX-License-Identifier: Apache-2.0
#pragma once

// The console's start-up banner: the logo drawn as text.

#include <cstddef>
#include <span>
#include <string_view>

#include "term/output.hpp"

namespace quillmar::console {

inline constexpr std::size_t k_banner_columns = 50;
// Used inverted: the darkest cells take the last entry.
inline constexpr std::string_view k_banner_ramp = ".,-*&#";

// Draws the JPEG in `jpeg` on standard error, 50 columns wide, in its colours
// when the output's colour is on, followed by one line end. Pictures that
// cannot be decoded leave the banner out without a word.
void write_banner(term::Output& output, std::span<const unsigned char> jpeg);

}  // namespace quillmar::console
