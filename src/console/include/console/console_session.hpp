// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

#include "console/script_options.hpp"
#include "term/output.hpp"

namespace asio {
class io_context;
}

namespace quillmar::console {

inline constexpr std::string_view k_history_not_saved = "Could not save the console history: ";

// Runs the console on the process's standard streams. Piped or redirected
// input gets the plain cycle, byte for byte. A person at a terminal (standard
// input and output both terminals) also gets line editing, the history of
// k_history_file, Tab completion, `help` and `quit`, and Ctrl-C that gives up
// the line, the prompt or the wait instead of the session; a history that
// cannot be saved is told once. Returns false when the console ended on a
// failure. `options`: how it was asked to run (not yet acted upon).
bool run_console_session(term::Output& output, asio::io_context& io, const ScriptOptions& options);

}  // namespace quillmar::console
