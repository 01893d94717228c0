// SPDX-License-Identifier: Apache-2.0
// The reference engine's state file on any bytes: reading never crashes, and
// a state read from them is written in a form that reads back the same.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "quillmar_external_utils/integrity_file.hpp"
#include "reference_engine/state.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmar;
    const auto body =
        external_utils::integrity_body(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!body) return 0;
    const auto state = reference_engine::decode_state(*body);
    if (!state) return 0;
    const auto again = reference_engine::decode_state(reference_engine::encode_state(*state));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *state);
    return 0;
}
