// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>
#include <string_view>

#include "text/nearest.hpp"

namespace quillmar::text {
namespace {

// Checks edit_distance, and nearest_word, which suggests a known word for a typed one. A letter
// missing, added, replaced or swapped with its neighbour counts as one slip, so `sotre` is 1 from
// `store`, not 2.
TEST(EditDistance, CountsEachKindOfSlipOnce) {
    struct Case {
        std::string_view a, b;
        std::size_t distance;
    };
    for (const Case& c :
         {Case{"store", "store", 0}, Case{"stor", "store", 1}, Case{"stoore", "store", 1},
          Case{"stpre", "store", 1}, Case{"sotre", "store", 1}, Case{"persistant", "persistent", 1},
          Case{"", "abc", 3}, Case{"hnut", "hunt", 1}, Case{"ab", "ba", 1},
          Case{"cache", "key", 5}}) {
        // Both orders are tried, since the distance must not depend on which word comes first.
        EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
        EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " / " << c.a;
    }
}

TEST(NearestWord, OnlyASlipNearEnoughIsSuggested) {
    constexpr std::array<std::string_view, 6> known{"store",       "keyspace", "persistent",
                                                    "distributed", "cache",    "compression"};
    struct Case {
        std::string_view typed;
        std::optional<std::string_view> meant;
    };
    // Nothing is suggested for a word already known, such as `store`, for empty text, or for a
    // word too far off: `ca` lacks three letters of `cache`.
    for (const Case& c :
         {Case{"stor", "store"}, Case{"persistant", "persistent"}, Case{"keyspcae", "keyspace"},
          Case{"cahce", "cache"}, Case{"store", std::nullopt}, Case{"x", std::nullopt},
          Case{"ca", std::nullopt}, Case{"elephant", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(nearest_word(c.typed, known), c.meant) << c.typed;
    }
}

}  // namespace
}  // namespace quillmar::text
