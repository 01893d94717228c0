// SPDX-License-Identifier: Apache-2.0
#pragma once

// How many files and sockets this process may hold open at once. Implemented
// by descriptor_limit_posix.cpp / descriptor_limit_windows.cpp.

#include <cstdint>
#include <optional>

namespace quillmar::platform {

// Raises the soft limit on open descriptors to the hard limit and returns
// the limit now in force (the old soft limit when raising it failed).
// Nothing where the system sets no such limit (Windows).
std::optional<std::uint64_t> raise_descriptor_limit();

}  // namespace quillmar::platform
