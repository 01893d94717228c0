// SPDX-License-Identifier: Apache-2.0
#pragma once

// The environment variables the front end may take secrets from. They stay
// with the front end: the engine it starts gets none of them, so no secret
// sits in the engine's environment for its whole life, and neither does the
// pager, which only shows text.

#include <array>
#include <string_view>

namespace quillmar::term {

inline constexpr std::string_view k_password_variable = "QUILLMAR_PASSWORD";

inline constexpr std::array<std::string_view, 1> k_secret_variables{k_password_variable};

}  // namespace quillmar::term
