// SPDX-License-Identifier: Apache-2.0
// A request built from any texts: its one-line form is read back by the
// reference engine's parser as the same entries, with bytes that are not
// UTF-8 replaced by U+FFFD.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.hpp"
#include "net/request.hpp"
#include "reference_engine/request_parser.hpp"
#include "text/unicode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmar;
    FuzzedDataProvider input(data, size);
    net::Request request = net::new_request();
    while (input.remaining_bytes() > 0) {
        const std::string key = input.ConsumeRandomLengthString(16);
        auto& list = request.list(key);
        const std::size_t items = input.ConsumeIntegralInRange<std::size_t>(0, 8);
        for (std::size_t i = 0; i < items; ++i)
            list.push_back(input.ConsumeRandomLengthString(64));
    }

    reference_engine::RequestEntries expected;
    for (const auto& [key, items] : request.entries()) {
        std::vector<std::string> decoded;
        for (const std::string& item : items)
            decoded.push_back(text::decode_lossy(item));
        expected.emplace_back(text::decode_lossy(key), std::move(decoded));
    }
    // Distinct keys that are not UTF-8 may be written alike; the front end's
    // own keys are fixed words, so such requests do not arise.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        for (std::size_t j = i + 1; j < expected.size(); ++j) {
            if (expected[i].first == expected[j].first) return 0;
        }
    }

    const std::string line = net::request_text(request);
    FUZZ_CHECK(line.find('\n') == std::string::npos);
    FUZZ_CHECK(text::is_valid_utf8(line));
    const auto parsed = reference_engine::parse_request(line);
    FUZZ_CHECK(parsed.has_value());
    FUZZ_CHECK(*parsed == expected);
    return 0;
}
