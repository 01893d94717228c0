// SPDX-License-Identifier: Apache-2.0
// The configuration body decoder on any bytes: it never crashes, and a body
// it accepts encodes to a body that decodes to the same record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "quillmar_external_utils/configuration.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmar::external_utils;
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto decoded = from_json(body);
    if (!decoded) return 0;
    const auto again = from_json(to_json(*decoded));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *decoded);
    return 0;
}
