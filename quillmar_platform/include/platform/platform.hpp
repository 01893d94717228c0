// SPDX-License-Identifier: Apache-2.0
#pragma once

// The only interface to the operating system: general system facts. Each
// header of this folder is implemented by a name_posix.cpp / name_windows.cpp
// pair; nothing outside this folder includes system headers.

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/environment_variables.hpp"

namespace quillmar::platform {

// Prepares the process's console once at start-up. On Windows: the standard
// streams pass bytes unchanged (a line feed stays a line feed), the console's
// input and output code pages become UTF-8 and its output handles get
// virtual-terminal processing where the console supports it; the console is
// put back when the process ends (return from main, exit, or a console event
// such as Ctrl-C that no other handler takes). Nothing on POSIX.
void prepare_console();

// The command line as UTF-8 texts, program name first. On POSIX the bytes are
// passed through unchanged; on Windows the UTF-16 command line is converted
// once, an unpaired surrogate becoming bytes that are not UTF-8 (its
// generalised UTF-8 form). Checking them is the parser's job.
std::vector<std::string> command_line_arguments(int argc, char** argv);

// An environment variable of the table, or nothing when it is unset. On
// Windows the value is converted to UTF-8, an unpaired surrogate in a form no
// UTF-8 check accepts; on POSIX it is returned as stored.
std::optional<std::string> environment_variable(Variable variable);

// Whether standard output is a terminal that shows escape sequences: on
// POSIX a terminal; on Windows a console with virtual-terminal processing on
// (a file, a pipe or the NUL device never is).
bool stdout_is_terminal();
bool stderr_is_terminal();

// Fills `buffer` from the operating system's secure random source.
[[nodiscard]] std::expected<void, std::error_code> secure_random(std::span<std::byte> buffer);

}  // namespace quillmar::platform
