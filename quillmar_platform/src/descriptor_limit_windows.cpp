// SPDX-License-Identifier: Apache-2.0
#include "platform/descriptor_limit.hpp"

namespace quillmar::platform {

// Sockets are kernel handles without a per-process count to raise.
std::optional<std::uint64_t> raise_descriptor_limit() { return std::nullopt; }

}  // namespace quillmar::platform
