// An answer line from the engine: decoding and printing never crash, and an
// answer that decodes reads back the same when written as an object.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

#include "fuzz_check.hpp"
#include "net/print_response.hpp"
#include "net/response.hpp"

namespace {

std::string as_object(const quillmar::net::Response& response) {
    nlohmann::json object = nlohmann::json::object();
    object["status"] = response.status;
    if (response.payload) object["payload"] = *response.payload;
    if (response.error) object["error"] = *response.error;
    return object.dump();
}

bool same(const quillmar::net::Response& a, const quillmar::net::Response& b) {
    return a.status == b.status && a.payload == b.payload && a.error == b.error;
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
        const auto again = net::decode_response(as_object(*decoded));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(same(*again, *decoded));
    }
    return 0;
}
