// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

#include "net/response.hpp"
#include "term/output.hpp"

namespace quillmar::net {

// The status line's words, also used for the status of the front end's own
// configuration edits.
inline constexpr std::string_view k_status_label = "Status: ";
inline constexpr std::string_view k_true_word = "true";
inline constexpr std::string_view k_false_word = "false";

// How an answer of the engine is shown.
enum class AnswerForm {
    human,  // print_response, on standard error
    json,   // the answer as received, as one compact JSON line on standard output
};

// Writes the answer on standard error: "Status: " and the styled word, then
// the payload in bold when the status is true, or the error in bold red when
// it is false; both are the engine's text, shown as term::Output shows
// outside text.
void print_response(const Response& response, term::Output& output);

// What a caller learns of an answer it showed: its status and, when that is
// false, the error text shown, for a caller that acts on it (a refused
// credential is forgotten, an invalid request explained).
struct ShownAnswer {
    bool status = false;
    std::string error{};
};

// Shows the answer line read from the engine (its line feed included, if it
// had one) in `form` and returns what it showed. In the JSON form nothing but
// the answer goes to standard output, and it is flushed: an answer that
// cannot be read ("No response received", "Failed to parse JSON") puts
// nothing there, its made-up text goes to standard error as one plain line,
// and the status is false. `line` must be valid UTF-8.
ShownAnswer show_answer(std::string_view line, AnswerForm form, term::Output& output);

}  // namespace quillmar::net
