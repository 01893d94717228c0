// SPDX-License-Identifier: Apache-2.0
#include "text/nearest.hpp"

#include <algorithm>
#include <vector>

namespace quillmar::text {

// Measures how many single-byte edits lie between two words and uses that to pick the known word
// closest to a typed one, with nearest_word calling edit_distance for each candidate.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    // Three rows of the classic table: the one before last is needed for swaps.
    const std::size_t width = b.size() + 1;
    std::vector<std::size_t> before(width), previous(width), current(width);
    // Row 0: building the first j bytes of b from nothing takes j insertions.
    for (std::size_t j = 0; j < width; ++j)
        previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j < width; ++j) {
            const std::size_t substitution = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitution});
            // For "ab" and "ba" this takes before[0] + 1 = 1, where two substitutions would cost
            // 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                current[j] = std::min(current[j], before[j - 2] + 1);
            }
        }
        // After both swaps previous holds the row just finished, and current holds the oldest,
        // which is overwritten next.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::optional<std::string_view> nearest_word(std::string_view typed,
                                             std::span<const std::string_view> known) {
    constexpr std::size_t k_most_edits = 2;
    if (std::ranges::find(known, typed) != known.end()) return std::nullopt;
    std::optional<std::string_view> best;
    std::size_t best_distance = k_most_edits + 1;
    for (const std::string_view word : known) {
        const std::size_t distance = edit_distance(typed, word);
        // The strict comparison keeps the first of equal words. Four typed bytes allow one edit,
        // five allow two.
        if (distance < best_distance && 2 * distance < typed.size()) {
            best = word;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace quillmar::text
