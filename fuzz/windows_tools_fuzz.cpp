// SPDX-License-Identifier: Apache-2.0
// The readers of wmic's and tasklist's output on any bytes: they never crash
// and a process id they report was written in the output.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine_control/windows_tools.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmar::engine_control;
    const std::string output(reinterpret_cast<const char*>(data), size);
    const ToolRun run = quillmar::platform::CapturedRun{output, 0};

    const auto running = engine_listed_by_wmic(run);
    FUZZ_CHECK(running.has_value());
    if (*running) FUZZ_CHECK(output.find('\n') != std::string::npos);

    const auto first = first_engine_in_tasklist(run);
    if (first && first->result == EngineLookup::Result::found) {
        FUZZ_CHECK(output.find(k_engine_image_name) != std::string::npos);
        FUZZ_CHECK(output.find(std::to_string(first->pid)) != std::string::npos);
    }
    return 0;
}
