// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <array>

#include "environment_lookup.hpp"
#include "quillmar_external_utils/functions.hpp"

namespace quillmar::external_utils {
namespace {

// Checks the arithmetic that divides permits: taking a rounded share of a count, splitting a total
// over three slots by flags, and deriving the total from workers. The expected numbers are written
// out as tables, so a change in precision, rounding or overflow shows up as a different integer.
TEST(Share, SinglePrecisionWithHalvesAwayFromZero) {
    // Expected values computed with exact rational arithmetic: the count and
    // the fraction each rounded to single precision, the product rounded to
    // single precision, then rounded half away from zero.
    const float fractions[] = {0.1f, 0.2f, 0.25f, 0.35f, 0.45f, 0.5f, 0.7f};
    struct Case {
        std::uint64_t count;
        std::array<std::uint64_t, 7> shares;
    };
    // Halves show the rounding: 5 x 0.1 = 0.5 gives 1 and 25 x 0.1 = 2.5 gives 3. Above 2^24
    // single precision skips integers: 16777217 counts as 16777216, so a quarter is 4194304, while
    // 16777219 counts as 16777220 and gives 4194305.
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0, 0}},
        {1, {0, 0, 0, 0, 0, 1, 1}},
        {5, {1, 1, 1, 2, 2, 3, 4}},
        {15, {2, 3, 4, 5, 7, 8, 11}},
        {25, {3, 5, 6, 9, 11, 13, 18}},
        {45, {5, 9, 11, 16, 20, 23, 32}},
        {3200, {320, 640, 800, 1120, 1440, 1600, 2240}},
        {16777217, {1677722, 3355443, 4194304, 5872026, 7549747, 8388608, 11744051}},
        {16777219, {1677722, 3355444, 4194305, 5872027, 7549749, 8388610, 11744054}},
        {123456789, {12345679, 24691358, 30864198, 43209876, 55555556, 61728396, 86419752}},
        {UINT64_MAX,
         {1844674434858745856ull, 3689348869717491712ull, 4611686018427387904ull,
          6456360315847180288ull, 8301034613266972672ull, 9223372036854775808ull,
          12912720631694360576ull}},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < std::size(fractions); ++i) {
            EXPECT_EQ(share(c.count, fractions[i]), c.shares[i])
                << c.count << " x " << fractions[i];
        }
    }
    EXPECT_EQ(share(UINT64_MAX, 1.0f), UINT64_MAX);  // 2^64 saturates
}

TEST(DistributeServerPermits, EveryFlagPattern) {
    struct Case {
        std::array<bool, 4> flags;
        std::size_t count;  // how many of the flags are given
        std::array<std::uint64_t, 3> slots;
    };
    // With three flags, 700 of the 1000 permits are shared among the set ones, as in 450 + 250,
    // and none are given out when all are off. With fewer than three flags their values are
    // ignored and the split is 350, 100, 250; a fourth flag changes nothing.
    const Case cases[] = {
        {{1, 1, 1}, 3, {350, 100, 250}}, {{1, 1, 0}, 3, {500, 200, 0}},
        {{1, 0, 1}, 3, {450, 0, 250}},   {{1, 0, 0}, 3, {700, 0, 0}},
        {{0, 1, 1}, 3, {0, 250, 450}},   {{0, 1, 0}, 3, {0, 700, 0}},
        {{0, 0, 1}, 3, {0, 0, 700}},     {{0, 0, 0}, 3, {0, 0, 0}},
        {{0, 0}, 2, {350, 100, 250}},    {{}, 0, {350, 100, 250}},
        {{0, 0, 1, 1}, 4, {0, 0, 700}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(distribute_server_permits(std::span(c.flags.data(), c.count), 1000), c.slots)
            << c.flags[0] << c.flags[1] << c.flags[2] << " of " << c.count;
    }
}

TEST(PermitTotals, WorkersAndPermitsFromProcessorsOrVariables) {
    // Without the variable there are two workers per processor, and each worker brings 200
    // permits: 3 workers give 600, one processor gives 2 x 200 = 400.
    EXPECT_EQ(worker_count(lookup({}), 8), 16u);
    EXPECT_EQ(worker_count(lookup({{"QUILLMAR_WORKERS", "3"}}), 8), 3u);
    EXPECT_EQ(total_permits(lookup({{"QUILLMAR_WORKERS", "3"}}), 8), 600u);
    EXPECT_EQ(total_permits(lookup({}), 1), 400u);
    // Only an absurd worker count reaches the wrap.
    EXPECT_EQ(total_permits(lookup({{"QUILLMAR_WORKERS", "18446744073709551615"}}), 1),
              static_cast<std::uint64_t>(-200));
    // The result depends on the machine, so the test can ask no more than that two calls agree.
    EXPECT_EQ(total_permits(), total_permits());
}

}  // namespace
}  // namespace quillmar::external_utils
