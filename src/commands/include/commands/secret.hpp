// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "commands/answer_form.hpp"
#include "term/output.hpp"

namespace quillmar::commands {

inline constexpr std::size_t SECRET_LENGTH = 44;
inline constexpr std::string_view SECRET_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A secret drawn from `draw`: the six top bits of each value pick a
// character; 62 and 63 are discarded so every character is equally likely.
std::string make_secret(const std::function<std::uint32_t()>& draw);

// Prints one new secret from the system's secure generator: on standard
// error, or in the JSON form as {"secret":"..."} on standard output. Fails
// (false, with a message on standard error) only if the system cannot supply
// randomness.
[[nodiscard]] bool generate_secret(term::Output& output, AnswerForm form = AnswerForm::human);

}  // namespace quillmar::commands
