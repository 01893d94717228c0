// SPDX-License-Identifier: Apache-2.0
#pragma once

// The environment variables the front end may take secrets from. They stay
// with the front end: the engine it starts gets none of them, so no secret
// sits in the engine's environment for its whole life, and neither does the
// pager, which only shows text.

#include <array>
#include <string_view>

#include "platform/environment_variables.hpp"

namespace quillmar::term {

inline constexpr std::array k_secret_variables{
    platform::variable_name(platform::Variable::quillmar_password)};

}  // namespace quillmar::term
