// SPDX-License-Identifier: Apache-2.0
#pragma once

// The console's logo, carried in the program's own data: a 200 x 200
// baseline JPEG with three colour components (assets/logo.jpg, embedded at
// build time).

#include <span>

namespace quillmar::console {

std::span<const unsigned char> logo_jpeg();

}  // namespace quillmar::console
