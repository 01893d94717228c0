// SPDX-License-Identifier: Apache-2.0
#pragma once

// The answer line as it travels from the engine to the front end: one line
// of compact JSON, {"status":true,"payload":...} or
// {"status":false,"error":"..."}. The engine writes it with these functions;
// the front end's reader knows its members by these names.

#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

namespace quillmar::protocol {

// The answer's members, in the order of the answer's array form
// [status, payload, error], which readers also accept.
inline constexpr std::string_view k_status_member = "status";
inline constexpr std::string_view k_payload_member = "payload";
inline constexpr std::string_view k_error_member = "error";

// The answer to a request carried out, without a line feed. Text in the
// payload that is not UTF-8 is written as U+FFFD.
std::string success_answer(const nlohmann::json& payload);

// The answer to a request refused, without a line feed; `error` as above.
std::string failure_answer(std::string_view error);

}  // namespace quillmar::protocol
