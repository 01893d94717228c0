// SPDX-License-Identifier: Apache-2.0
// The whole configuration file's bytes, as read_from_file takes them: never
// a crash, and a record read from them is written in a form that reads back
// as the same record.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "quillmar_external_utils/integrity_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmar::external_utils;
    const auto decoded = decode_file(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!decoded) return 0;
    const std::string body = to_json(*decoded);
    const auto again = decode_file(integrity_digest(body) + pad_to_block(body));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *decoded);
    return 0;
}
