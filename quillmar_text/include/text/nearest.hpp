// SPDX-License-Identifier: Apache-2.0
#pragma once

// The known word a mistyped one most likely meant, for "did you mean" hints.

#include <optional>
#include <span>
#include <string_view>

namespace quillmar::text {

// The number of single-byte insertions, deletions, substitutions and swaps
// of two neighbours that turn `a` into `b`.
std::size_t edit_distance(std::string_view a, std::string_view b);

// The word of `known` nearest to `typed`, when it is near enough to be a
// slip: at most two edits, and fewer than half of `typed`'s bytes (so a short
// word does not "mean" an unrelated one). The first of equally near words;
// nothing when `typed` is itself known or none is near.
std::optional<std::string_view> nearest_word(std::string_view typed,
                                             std::span<const std::string_view> known);

}  // namespace quillmar::text
