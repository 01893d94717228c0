// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "term/output.hpp"

namespace asio {
class io_context;
}

namespace quillmar::console {

inline constexpr std::string_view k_history_not_saved = "Could not save the console history: ";

inline constexpr std::string_view k_script_unreadable = "Could not read the script ";
inline constexpr std::string_view k_standard_input = "-";

// Where a script's lines come from: the file at `file` ("-": standard
// input) when there is one, else `commands`, one line each.
struct ScriptSource {
    std::vector<std::string> commands;
    std::optional<std::string> file;
};

// Runs the console's commands from `script` as `run_script` does, with
// credentials from the environment and the credentials file first. Only
// answers go to standard output; the engine check's messages, notices,
// answers' texts and errors go to standard error. Returns false when a
// command failed or the script could not be read.
bool run_console_script(term::Output& output, asio::io_context& io, const ScriptSource& script,
                        bool keep_going);

// Runs the console on the process's standard streams. Piped or redirected
// input gets the plain cycle, byte for byte. A person at a terminal (standard
// input and output both terminals) also gets line editing, the history of
// k_history_file, Tab completion, `help` and `quit`, and Ctrl-C that gives up
// the line, the prompt or the wait instead of the session; a history that
// cannot be saved is told once. Returns false when the console ended on a
// failure.
bool run_console_session(term::Output& output, asio::io_context& io);

}  // namespace quillmar::console
