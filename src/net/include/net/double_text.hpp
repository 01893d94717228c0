// SPDX-License-Identifier: Apache-2.0
#pragma once

// A double as the pretty form of an answer writes it.

#include <array>
#include <cstddef>
#include <string_view>

namespace quillmar::net {

// Room for the longest text double_text writes ("-2.2250738585072014e-308").
inline constexpr std::size_t k_double_text_size = 32;

// The shortest digits that read back to `value` (std::to_chars), laid out as
// the JSON library lays out a double: "100.0", "0.1", "0.0001", "1e-05",
// "1.8446744073709552e+19", "-0.0". Written into `buffer`; never fails for a
// finite value.
std::string_view double_text(double value, std::array<char, k_double_text_size>& buffer);

}  // namespace quillmar::net
