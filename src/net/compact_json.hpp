// SPDX-License-Identifier: Apache-2.0
#pragma once

// The compact layout of a JSON value, written straight from its text: the
// text as it stands, less the white space between tokens.

#include <string_view>

#include "net/json_tape.hpp"
#include "net/pretty_json.hpp"

namespace quillmar::net {

// Writes the JSON text `json`, whose tape the JSON reader recorded as
// `tape`; members and their order stay as they are. Pieces may be as long
// as the longest run of text between blanks.
void write_compact_json(std::string_view json, const JsonTape& tape, const TextSink& sink);

}  // namespace quillmar::net
