// SPDX-License-Identifier: Apache-2.0
#pragma once

// The pretty layout of a JSON value, written straight from its text and the
// tape the JSON reader recorded of it: two blanks per level, object members in
// ascending byte order of their keys, strings and numbers as the JSON library
// writes them. Only the members of the objects being written are held (as
// places on the tape), so a large answer is printed in memory far smaller
// than the answer.

#include <functional>
#include <string_view>

#include "net/json_tape.hpp"

namespace quillmar::net {

// Receives the rendered text in pieces of at most 64 KiB.
using TextSink = std::function<void(std::string_view)>;

// Writes the value that `json` holds, reading it once to record its tape;
// `json` must be text the JSON reader accepts, nested no deeper than the
// answer limit. Of two members with the
// same key the later one is written, as an object keeps each key once.
void write_pretty_json(std::string_view json, const TextSink& sink);

// Writes the value whose first token is at `value` on `tape`, the tape the
// JSON reader recorded of `text`; nothing of the text is read again.
void write_pretty_json(std::string_view text, const JsonTape& tape, JsonTape::Place value,
                       const TextSink& sink);

}  // namespace quillmar::net
