// SPDX-License-Identifier: Apache-2.0
#include "answer_fixture.hpp"

namespace quillmar::bench {

// Builds one JSON answer line by appending numbered rows until the requested size is reached, then
// closing the array and object.
std::string make_large_answer(std::size_t bytes) {
    std::string line = R"({"status":true,"payload":[)";
    line.reserve(bytes + 256);
    // Size is tested before each row, so the last may overshoot; 0 bytes gives an empty payload.
    for (std::size_t row = 0; line.size() < bytes; ++row) {
        if (row > 0) line.push_back(',');
        const std::string id = std::to_string(row);
        line += R"({"name":"owner-)" + id + R"(","id":)" + id + R"(,"score":)" +
                std::to_string(static_cast<double>(row) / 7.0) +
                R"(,"roles":["read","write"],"note":"first line\nsecond line"})";
    }
    line += "],\"error\":null}\n";
    return line;
}

}  // namespace quillmar::bench
