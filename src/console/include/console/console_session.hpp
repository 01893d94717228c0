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

inline constexpr std::string_view k_script_unreadable = "Could not read the script ";
inline constexpr std::string_view k_standard_input = "-";

// Runs the console on the process's standard streams. Piped or redirected
// input gets the plain cycle, byte for byte. A person at a terminal (standard
// input and output both terminals) also gets line editing, the history of
// KeptFile::console_history, Tab completion, `help` and `quit`, and Ctrl-C that gives up
// the line, the prompt or the wait instead of the session; a history that
// cannot be saved is told once. Returns false when the console ended on a
// failure.
//
// With `options` naming commands or a file, runs those lines instead
// (`run_script`: the --command values in order, then the file's lines, "-"
// being standard input) with credentials from the environment and the
// credentials file first, and ends: standard output carries `help`'s
// listings, or nothing but the answers in JSON when `options.json`; the
// engine check's messages, notices, answers for people and errors go to
// standard error (and `help` too with `options.json`). Returns false when a
// line failed or the file could not be read (k_script_unreadable).
[[nodiscard]] bool run_console_session(term::Output& output, asio::io_context& io,
                                       const ScriptOptions& options);

}  // namespace quillmar::console
