// SPDX-License-Identifier: Apache-2.0
#pragma once

// The one reader of unsigned decimal numbers used for command-line values,
// environment variables, port texts and process ids: one optional leading
// "+", then ASCII digits, within the width of the target type.

#include <cstdint>
#include <expected>
#include <string_view>

namespace quillmar::text {

enum class IntegerError { empty, invalid_digit, too_large };

// The reader's reason, as shown to the operator.
std::string_view describe(IntegerError error);

// Digits are read left to right, so an overflow is reported as soon as it
// happens, even when an invalid character follows.
[[nodiscard]] std::expected<std::uint64_t, IntegerError> parse_unsigned(std::string_view text,
                                                                        std::uint64_t max);

}  // namespace quillmar::text
