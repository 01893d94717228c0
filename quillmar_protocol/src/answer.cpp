// SPDX-License-Identifier: Apache-2.0
#include "protocol/answer.hpp"

#include <nlohmann/json.hpp>

namespace quillmar::protocol {

namespace {

using nlohmann::json;

// No blanks between tokens; never throws on text that is not UTF-8.
std::string compact(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string answer(bool status, std::string_view member, const json& value) {
    std::string line = "{\"";
    line.append(k_status_member).append(status ? "\":true,\"" : "\":false,\"");
    line.append(member).append("\":").append(compact(value));
    line.push_back('}');
    return line;
}

}  // namespace

std::string success_answer(const json& payload) { return answer(true, k_payload_member, payload); }

std::string failure_answer(std::string_view error) {
    return answer(false, k_error_member, json(error));
}

}  // namespace quillmar::protocol
