// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "text/integer.hpp"

namespace quillmar::text {
namespace {

// Runs parse_unsigned over a table of texts, each with its own upper limit, and compares the
// number or the error it returns. A row sets either value or error: the loop takes the error
// branch when value is empty, and reads *c.error there without asking whether it is set.
TEST(UnsignedReader, FollowsTheDecimalRule) {
    struct Case {
        std::string text;
        std::uint64_t max;
        std::optional<std::uint64_t> value;
        std::optional<IntegerError> error;
    };
    // The expected errors also fix which fault wins. 99999999999999999999 is beyond the 64-bit
    // limit before the `a` is reached, so the row expects too_large; 12 is within its limit, so
    // `12a` expects invalid_digit.
    const Case cases[] = {
        {"0", 0xFFFF, 0, {}},
        {"+8080", 0xFFFF, 8080, {}},
        {"080", 0xFFFF, 80, {}},
        {"65535", 0xFFFF, 65535, {}},
        {"65536", 0xFFFF, {}, IntegerError::too_large},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX, {}},
        {"18446744073709551616", UINT64_MAX, {}, IntegerError::too_large},
        {"99999999999999999999a", UINT64_MAX, {}, IntegerError::too_large},
        {"", UINT64_MAX, {}, IntegerError::empty},
        {"+", UINT64_MAX, {}, IntegerError::invalid_digit},
        {"-", UINT64_MAX, {}, IntegerError::invalid_digit},
        {"-0", UINT64_MAX, {}, IntegerError::invalid_digit},
        {"++1", UINT64_MAX, {}, IntegerError::invalid_digit},
        {" 80", 0xFFFF, {}, IntegerError::invalid_digit},
        {"0x10", 0xFFFF, {}, IntegerError::invalid_digit},
        {"12a", 0xFFFFFFFF, {}, IntegerError::invalid_digit},
        {"4294967296", 0xFFFFFFFF, {}, IntegerError::too_large},
    };
    for (const Case& c : cases) {
        const auto result = parse_unsigned(c.text, c.max);
        if (c.value) {
            EXPECT_TRUE(result.has_value()) << c.text;
            if (!result) continue;
            EXPECT_EQ(*result, *c.value) << c.text;
        } else {
            EXPECT_FALSE(result.has_value()) << c.text;
            if (result) continue;
            EXPECT_EQ(result.error(), *c.error) << c.text;
        }
    }
}

}  // namespace
}  // namespace quillmar::text
