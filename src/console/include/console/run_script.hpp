// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "console/console_services.hpp"
#include "term/line_reader.hpp"
#include "term/output.hpp"

namespace quillmar::console {

// Where a script's texts go: everything told to people (the engine check,
// notices, answers, errors) to `told`; `help`'s listing to `help` (standard
// output, unless that carries JSON answers alone).
struct ScriptOutputs {
    term::Output& told;
    term::Output& help;
};

// Runs the console's commands from `lines` (a script) with no banner,
// greeting or prompt: the engine check first, then each non-blank line as the
// console runs it, a further line a command asks for (a user name without its
// variable, the answer of `allow-sharding` or `whitelist-sharding_nodes`)
// being the script's next line. `help` lists the commands or describes one.
// A command fails when its word is unknown (told with the nearest known
// one), its credentials could not be had (told with what would supply
// them), its exchange failed (told on standard error) or the answer's status
// is false; the first failure ends the run unless `keep_going`. `exit` or
// the end of the script ends it. Returns true when no command failed.
[[nodiscard]] bool run_script(const ScriptOutputs& outputs, term::LineReader& lines,
                              ConsoleServices& services, bool keep_going);

}  // namespace quillmar::console
