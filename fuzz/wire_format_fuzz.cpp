// SPDX-License-Identifier: Apache-2.0
// The wire between the two programs on any input; the first byte picks the
// direction and the rest is its input.
// - a request line: the engine's reader never crashes, and what it reads,
//   written again, reads back the same;
// - a request built from any texts: its one line reads back as the same
//   entries, with bytes that are not UTF-8 replaced by U+FFFD;
// - a text answered by the engine, as a refusal and as a payload: the front
//   end's reader gets it back, likewise replaced.

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "fuzz_input.hpp"
#include "net/response.hpp"
#include "protocol/answer.hpp"
#include "protocol/request.hpp"
#include "text/unicode.hpp"

namespace {

using namespace quillmar;

void read_request_line(std::string_view line) {
    const auto parsed = protocol::parse_request(line);
    if (!parsed) return;
    const auto again = protocol::parse_request(protocol::request_text(*parsed));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *parsed);
}

void write_request(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    protocol::Request request = protocol::new_request();
    while (input.remaining_bytes() > 0) {
        const std::string key = input.take_text(16);
        auto& list = request.list(key);
        const std::size_t items = input.take_number(8);
        for (std::size_t i = 0; i < items; ++i)
            list.push_back(input.take_text(64));
    }

    protocol::Request expected;
    for (const auto& [key, items] : request.entries()) {
        // Distinct keys that are not UTF-8 may be written alike; the front
        // end's own keys are fixed words, so such requests do not arise.
        if (expected.find(text::decode_lossy(key)) != nullptr) return;
        auto& decoded = expected.list(text::decode_lossy(key));
        for (const std::string& item : items)
            decoded.push_back(text::decode_lossy(item));
    }

    const std::string line = protocol::request_text(request);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(text::is_valid_utf8(line));
    const auto parsed = protocol::parse_request(line);
    FUZZ_CHECK(parsed.has_value());
    FUZZ_CHECK(*parsed == expected);
}

void answer_text(std::string_view text) {
    const std::string plain = text::decode_lossy(text);

    const std::string refusal = protocol::failure_answer(text);
    FUZZ_CHECK(refusal.find('\n') == std::string::npos);
    const auto refused = net::decode_response(refusal);
    FUZZ_CHECK(refused.has_value());
    FUZZ_CHECK(!refused->status && !refused->payload && refused->error == plain);

    const std::string success = protocol::success_answer(nlohmann::json(text));
    FUZZ_CHECK(success.find('\n') == std::string::npos);
    const auto carried_out = net::decode_response(success);
    FUZZ_CHECK(carried_out.has_value());
    FUZZ_CHECK(carried_out->status && !carried_out->error && carried_out->payload);
    FUZZ_CHECK(nlohmann::json::parse(*carried_out->payload) == plain);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 3) {
        case 0: read_request_line(rest); break;
        case 1: write_request(data + 1, size - 1); break;
        default: answer_text(rest); break;
    }
    return 0;
}
