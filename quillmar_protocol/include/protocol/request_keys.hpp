// SPDX-License-Identifier: Apache-2.0
#pragma once

// The keys of a request line as it travels from the front end to the engine:
// {"raw": [the command's words], "credentials": [user name, password]}. The
// front end's request builder and the reference engine's parser both use
// these, so the two sides cannot spell them differently.

#include <string_view>

namespace quillmar::protocol {

inline constexpr std::string_view k_raw_key = "raw";
inline constexpr std::string_view k_credentials_key = "credentials";

}  // namespace quillmar::protocol
