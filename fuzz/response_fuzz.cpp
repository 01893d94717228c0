// SPDX-License-Identifier: Apache-2.0
// An answer line from the engine: decoding and printing never crash, an
// answer that decodes reads back the same when written as an object, and its
// payload, written straight from the text, is exactly what the JSON library
// renders of the value it reads (the way answers used to be printed).

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "net/pretty_json.hpp"
#include "net/print_response.hpp"
#include "net/response.hpp"

namespace {

std::string as_object(const quillmar::net::Response& response) {
    std::string object = response.status ? R"({"status":true)" : R"({"status":false)";
    if (response.payload) object += R"(,"payload":)" + std::string(*response.payload);
    if (response.error) object += R"(,"error":)" + nlohmann::json(*response.error).dump();
    return object + "}";
}

bool same(const quillmar::net::Response& a, const quillmar::net::Response& b) {
    return a.status == b.status && a.payload == b.payload && a.error == b.error;
}

std::string pretty(std::string_view payload) {
    std::string written;
    quillmar::net::write_pretty_json(payload, [&](std::string_view piece) { written += piece; });
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmar;
    if (size == 0) return 0;
    // The first byte picks the colour decision; the rest is the line.
    const bool colour = (data[0] & 1) != 0;
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);

    const net::Response response = net::interpret_answer(line);
    std::ostringstream out, err;
    term::Output output(out, err, colour);
    net::print_response(response, output);
    FUZZ_CHECK(out.str().empty());
    FUZZ_CHECK(!err.str().empty());

    if (const auto decoded = net::decode_response(line)) {
        const std::string object = as_object(*decoded);
        const auto again = net::decode_response(object);
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(same(*again, *decoded));
        if (decoded->payload) {
            FUZZ_CHECK(pretty(*decoded->payload) ==
                       nlohmann::json::parse(*decoded->payload).dump(2));
        }
    }
    return 0;
}
