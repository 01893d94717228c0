// SPDX-License-Identifier: Apache-2.0
#include "text/integer.hpp"

namespace quillmar::text {

// Reads unsigned decimal text from left to right, stopping at the first error, and gives each kind
// of error its fixed wording.
std::string_view describe(IntegerError error) {
    switch (error) {
        case IntegerError::empty: return "cannot parse integer from empty string";
        case IntegerError::invalid_digit: return "invalid digit found in string";
        case IntegerError::too_large: return "number too large to fit in target type";
    }
    return {};
}

std::expected<std::uint64_t, IntegerError> parse_unsigned(std::string_view text,
                                                          std::uint64_t max) {
    if (text.empty()) return std::unexpected(IntegerError::empty);
    // A lone "+" keeps its sign and so fails as an invalid digit.
    if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::unexpected(IntegerError::invalid_digit);
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying: with max 255 and value 25, digit 5 gives (255 - 5) / 10 = 25
        // and passes, while digit 6 gives 24 and is refused.
        if (value > (max - digit) / 10) return std::unexpected(IntegerError::too_large);
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace quillmar::text
