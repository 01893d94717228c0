// SPDX-License-Identifier: Apache-2.0
// An answer line from the engine: decoding and printing never crash, an
// answer that decodes reads back the same when written as an object, and its
// payload, written straight from the text, is what the JSON library renders
// of the value it reads (the way answers used to be printed), but for doubles
// whose digits are the shortest that read back where the library's are not.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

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

bool starts_number(char c) { return c == '-' || (c >= '0' && c <= '9'); }

std::string_view number_at(std::string_view text, std::size_t at) {
    const std::size_t end = text.find_first_not_of("+-.0123456789eE", at);
    return text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
}

bool same_double(std::string_view a, std::string_view b) {
    double x = 0.0;
    double y = 0.0;
    return std::from_chars(a.data(), a.data() + a.size(), x).ec == std::errc{} &&
           std::from_chars(b.data(), b.data() + b.size(), y).ec == std::errc{} && x == y;
}

// Whether `ours` is `library` byte for byte, except numbers (outside strings)
// that are no longer than the library's and read back to the same double.
bool same_but_for_shorter_doubles(std::string_view ours, std::string_view library) {
    std::size_t i = 0;
    std::size_t j = 0;
    bool in_string = false;
    while (i < ours.size() && j < library.size()) {
        if (!in_string && starts_number(ours[i]) && starts_number(library[j])) {
            const std::string_view a = number_at(ours, i);
            const std::string_view b = number_at(library, j);
            if (a != b && (a.size() > b.size() || !same_double(a, b))) return false;
            i += a.size();
            j += b.size();
            continue;
        }
        if (ours[i] != library[j]) return false;
        if (in_string && ours[i] == '\\') {
            if (i + 1 >= ours.size() || j + 1 >= library.size() || ours[i + 1] != library[j + 1])
                return false;
            i += 2;
            j += 2;
            continue;
        }
        if (ours[i] == '"') in_string = !in_string;
        ++i;
        ++j;
    }
    return i == ours.size() && j == library.size();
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
            FUZZ_CHECK(same_but_for_shorter_doubles(
                pretty(*decoded->payload), nlohmann::json::parse(*decoded->payload).dump(2)));
        }
    }
    return 0;
}
