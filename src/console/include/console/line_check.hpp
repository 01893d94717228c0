// SPDX-License-Identifier: Apache-2.0
#pragma once

// A typed line checked against the command table after the engine refused
// it as invalid, so that a person at a terminal learns which word is likely
// wrong. The engine alone judges the words: its grammar may differ from the
// table's, so the check never keeps a line from being sent.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/command_table.hpp"

namespace quillmar::console {

// The one line that names what keeps the engine from taking `words` (the
// command word first) for `entry`: a missing keyword or value, an unknown
// keyword (with the nearest known one), a value that is not a number, not y
// or n, or out of range. Nothing when the line may go, which includes every
// command whose arguments are not keywords: where the table cannot tell for
// sure, the engine decides.
std::optional<std::string> line_problem(const CommandEntry& entry,
                                        std::span<const std::string_view> words);

// The command word a console whose lines come from `source` knows that
// `typed` is most likely a slip for.
std::optional<std::string_view> nearest_command(std::string_view typed, CommandSource source);

}  // namespace quillmar::console
