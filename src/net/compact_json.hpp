// SPDX-License-Identifier: Apache-2.0
#pragma once

// The compact layout of a JSON value, written straight from its text: the
// text as it stands, less the white space between tokens.

#include <string_view>

#include "net/pretty_json.hpp"

namespace quillmar::net {

// Writes the value that `json` holds, which must be text the JSON reader
// accepted; members and their order stay as they are. Pieces may be as long
// as the longest run of text between blanks.
void write_compact_json(std::string_view json, const TextSink& sink);

}  // namespace quillmar::net
