// SPDX-License-Identifier: Apache-2.0
#pragma once

// The console's `help`, made from the command table.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/command_table.hpp"
#include "term/output.hpp"

namespace quillmar::console {

// The command word and its arguments: "grant-to username <name> store <store>";
// optional ones in brackets, repeated values with "...".
std::string usage(const CommandEntry& entry);

// Every command under its group's heading: the usage line, then the summary
// indented below it; a blank line between groups.
std::string help_listing();

// One command: its usage, its summary (with the least length of a text the
// engine requires) and what it asks for; nothing when
// `word` names no command.
std::optional<std::string> help_for(std::string_view word);

// `help` with the line's words (the command word first): the listing, or the
// one command the second word names, on standard output (paged on a
// terminal); "Command is not recognized" on standard error for a word that
// names none.
void write_help(const std::vector<std::string_view>& words, term::Output& output);

}  // namespace quillmar::console
