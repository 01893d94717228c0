// SPDX-License-Identifier: Apache-2.0
// The engine's log as the front end reads it after a start: any bytes before
// and after, split at the input's first NUL, give messages of whole lines.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "quillmar_external_utils/engine_log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmar::external_utils;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view before = input.substr(0, split);
    const std::string_view after = input.substr(std::min(split + 1, input.size()));

    const auto messages = messages_appended(before, after);
    FUZZ_CHECK(messages.size() <= static_cast<std::size_t>(std::ranges::count(after, '\n')) + 1);
    for (const std::string& message : messages)
        FUZZ_CHECK(message.find('\n') == std::string::npos);
    FUZZ_CHECK(messages_appended(after, after).empty());

    if (const auto last = last_entry(after)) {
        FUZZ_CHECK(last->message.find('\n') == std::string::npos);
        FUZZ_CHECK(last->time.find('\n') == std::string::npos);
    }
    return 0;
}
