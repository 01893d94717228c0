// SPDX-License-Identifier: Apache-2.0
#pragma once

// The manual page and the shell completions of `quillmar`, made from the
// command-line grammar table (and the console's command table), so that they
// name exactly the subcommands and options the parser accepts.

#include <string>
#include <string_view>

#include "cli/subcommands.hpp"

namespace quillmar::docs {

// One line saying what a subcommand does: its description, or for a
// description of several lines (the guide that `help` prints) a summary.
std::string_view summary(const cli::Subcommand& row);

// What a value of the type must look like, for people ("" for free text).
std::string_view value_rule(cli::ValueType type);

// Text for the man macros: backslashes and hyphens escaped, and a line that
// would start with a control character made plain.
std::string roff(std::string_view text);

// quillmar(1) and quillmar_bin(1) in the man macros.
std::string man_page();
std::string engine_man_page();

// The completion scripts: bash (a function registered with `complete`), zsh
// (an autoloaded `_quillmar`) and fish (`complete` lines).
std::string bash_completion();
std::string zsh_completion();
std::string fish_completion();

}  // namespace quillmar::docs
