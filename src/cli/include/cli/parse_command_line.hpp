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

// What the parser may consult for a required value the command line leaves
// out (see Fallback in grammar.hpp). The default has neither a terminal nor
// an environment, so the value is simply required.
struct ValueSources {
    bool input_is_terminal = false;
    external_utils::EnvironmentLookup environment;
};

// This process's standard input and environment.
ValueSources current_value_sources();

// Reads the command line (program name first) with the grammar of
// grammar.hpp. Returns the command, or the exit status to end with after the
// parser has written its help, version or error text to `out` / `err`. A
// value left out that is to be asked on the terminal comes back as nothing.
std::expected<Command, int> parse_command_line(std::span<const std::string> arguments,
                                               std::ostream& out, std::ostream& err,
                                               const ValueSources& sources = {});

}  // namespace quillmar::cli
