#pragma once

#include <expected>
#include <ostream>
#include <span>
#include <string>

#include "cli/command.hpp"

namespace quillmar::cli {

// Exit status for a malformed command line (the parser's own errors).
inline constexpr int k_usage_status = 2;

// Reads the command line (program name first) with the grammar of
// grammar.hpp. Returns the command, or the exit status to end with after the
// parser has written its help, version or error text to `out` / `err`.
std::expected<Command, int> parse_command_line(std::span<const std::string> arguments,
                                               std::ostream& out, std::ostream& err);

}  // namespace quillmar::cli
