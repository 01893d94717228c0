// SPDX-License-Identifier: Apache-2.0
#pragma once

// The engine's answer as the front end understands it, and how one answer
// line is read into it.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "net/json_tape.hpp"

namespace quillmar::net {

// Made up locally when the engine's words cannot be used.
inline constexpr std::string_view k_no_response_text = "No response received";
inline constexpr std::string_view k_unreadable_response_text = "Failed to parse JSON";

// At most this many arrays and objects may be open at once, the answer's own
// object or array included; deeper answers are unreadable.
inline constexpr std::size_t k_max_answer_depth = 127;

struct Response {
    bool status = false;
    // The payload's JSON text inside the answer line it was read from (so it
    // lives as long as that line); absent when missing or null.
    std::optional<std::string_view> payload;
    std::optional<std::string> error;
    // What the reader recorded of the line while it checked it: the printers
    // walk the answer with this instead of reading it again. The payload's
    // first token is at `payload_place`. Empty in a made-up answer.
    std::string_view line;
    JsonTape tape;
    JsonTape::Place payload_place;
};

// A failed answer carrying only `error`.
Response made_up_response(std::string_view error);

// Reads one answer: a JSON object with a boolean "status" and optional
// "payload" and "error" (a string), or the array [status, payload, error],
// followed by nothing but white space. Nothing when the text is not such an
// answer (a known member given twice, nesting beyond k_max_answer_depth,
// numbers beyond a double's range included). Never recurses with the input's
// depth; nothing of the payload is copied, the result points into `line`.
std::optional<Response> decode_response(std::string_view line);
std::optional<Response> decode_response(const std::string&& line) = delete;  // would dangle

// The answer in the bytes read, or the text to make one up with: "No
// response received" when there are none, "Failed to parse JSON" when they
// are not a readable answer. Its payload points into `line`.
[[nodiscard]] std::expected<Response, std::string_view> read_answer(std::string_view line);
[[nodiscard]] std::expected<Response, std::string_view> read_answer(const std::string&& line) =
    delete;

// The answer to print for the bytes read: read_answer's, or the made-up one.
// Its payload points into `line`.
Response interpret_answer(std::string_view line);
Response interpret_answer(const std::string&& line) = delete;  // would dangle

}  // namespace quillmar::net
