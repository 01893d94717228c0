// SPDX-License-Identifier: Apache-2.0
// The reference engine's reader of request lines on any bytes: it never
// crashes, and what it reads, written again by the front end's writer, reads
// back the same.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.hpp"
#include "net/request.hpp"
#include "reference_engine/request_parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmar;
    const auto parsed = reference_engine::parse_request(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed) return 0;
    net::Request request;
    for (const auto& [key, items] : *parsed)
        request.list(key) = items;
    const auto again = reference_engine::parse_request(net::request_text(request));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *parsed);
    return 0;
}
