// SPDX-License-Identifier: Apache-2.0
#pragma once

// The last system error of the POSIX back ends (include only from *_posix.cpp).

#include <cerrno>
#include <system_error>

namespace quillmar::platform {

inline std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace quillmar::platform
