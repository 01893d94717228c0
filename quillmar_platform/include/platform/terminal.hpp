// SPDX-License-Identifier: Apache-2.0
#pragma once

// Terminal facilities: whether standard input is a terminal, the size of
// the window, and reading a line that is not shown while it is typed.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

namespace quillmar::platform {

// Whether standard input is a terminal (the console on Windows).
bool stdin_is_terminal();

// The rows and columns of text a window shows.
struct WindowSize {
    std::size_t rows = 0;
    std::size_t columns = 0;
};

// The window of the terminal that standard output is (on Windows, the
// visible part of the console's screen buffer); nothing when standard output
// is no terminal or the terminal does not tell its size.
std::optional<WindowSize> window_size();

// Reads one line from the terminal with echo off: from standard input when it
// is a terminal, else from the controlling terminal (the console on Windows).
// `show_prompt` is called once echo is off, so nothing typed after the prompt
// appears. Returns the line without its line end. The terminal's mode is put
// back before returning, and also when a signal (Ctrl-C, Ctrl-\, hang-up,
// termination) ends the process meanwhile or Ctrl-Z stops it. Fails when
// there is no terminal, when reading fails, and at end of input; fails with
// `std::errc::operation_canceled` when Ctrl-C is pressed while an
// InterruptScope lives (the interrupt is taken).
[[nodiscard]] std::expected<std::string, std::error_code> read_hidden_line(
    const std::function<void()>& show_prompt);

}  // namespace quillmar::platform
