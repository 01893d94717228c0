// SPDX-License-Identifier: Apache-2.0
#pragma once

// Runs one command-table entry for a typed line.

#include <string_view>
#include <vector>

#include "console/command_table.hpp"
#include "console/console_services.hpp"
#include "net/request.hpp"
#include "term/line_reader.hpp"
#include "term/output.hpp"

namespace quillmar::console {

enum class [[nodiscard]] CommandOutcome {
    go_on,
    failed,             // the command failed; its error has been written
    end,                // `exit`
    end_after_failure,  // a credential prompt failed; its error has been written
};

inline constexpr std::string_view k_error_prefix = "Error: ";

// Tells that `word` names no command this console knows: "Command is not
// recognized", then, at a terminal or in a script, the command it was likely
// meant to be, and at a terminal where to find them all.
void tell_unknown_command(std::string_view word, term::Output& output, CommandSource source);

// Carries out `entry` for the line's `words` (command word first) on the
// line's fresh `request`, in the fixed order of writes, flushes and reads.
// At a terminal a mistyped user name or Ctrl-C at a prompt gives up the
// command, not the console; a script's further line is read without its
// prompt.
CommandOutcome run_command_entry(const CommandEntry& entry,
                                 const std::vector<std::string_view>& words, net::Request& request,
                                 term::Output& output, term::LineReader& lines,
                                 ConsoleServices& services,
                                 CommandSource source = CommandSource::piped);

}  // namespace quillmar::console
