// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <expected>
#include <ostream>
#include <span>
#include <string>

#include "cli/command.hpp"
#include "quillmar_external_utils/functions.hpp"

namespace quillmar::cli {

// Exit status for a malformed command line (the parser's own errors).
inline constexpr int k_usage_status = 2;

// Why the parser gave no command to run.
enum class ParseEnd {
    printed_help,  // it printed its help or version text: the run is done, successfully
    malformed,     // it printed why the command line is wrong
};

// The exit status to end with: 0 after help or version, k_usage_status else.
[[nodiscard]] int exit_status(ParseEnd end);

// What the parser may consult for a required value the command line leaves
// out (see Fallback in subcommands.hpp). The default has neither a terminal nor
// an environment, so the value is simply required.
struct ValueSources {
    bool input_is_terminal = false;
    external_utils::EnvironmentLookup environment;
};

// This process's standard input and environment.
ValueSources current_value_sources();

// Reads the command line (program name first) with the subcommand table of
// subcommands.hpp. Returns the command, or why there is none after the parser
// has written its help, version or error text to `out` / `err`. A value left
// out that is to be asked on the terminal comes back as nothing.
[[nodiscard]] std::expected<Command, ParseEnd> parse_command_line(
    std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
    const ValueSources& sources = {});

}  // namespace quillmar::cli
