// SPDX-License-Identifier: Apache-2.0
#pragma once

// Keeps the terminal usable while the program holds it in a mode of its own
// (echo off, or a line editor's raw mode): a signal that ends the process
// puts the normal mode back first, Ctrl-Z stops the process with the normal
// mode, and once it is continued the program's mode is applied again. Only
// signals left at their default action are taken over, so an ignored or
// handled signal (an InterruptScope's Ctrl-C) stays as it was. One guard at a
// time (POSIX back ends only).

#include <termios.h>

namespace quillmar::platform::detail {

class TerminalGuard {
public:
    // Guards `fd`, whose mode is `normal` now.
    TerminalGuard(int fd, const termios& normal);
    // Puts the normal mode back and the signals' default actions.
    ~TerminalGuard();
    TerminalGuard(const TerminalGuard&) = delete;
    TerminalGuard& operator=(const TerminalGuard&) = delete;

    // Sets `mode` now and again after every stop; false (errno set) when the
    // terminal refuses it.
    bool apply(const termios& mode);

    // Only records `mode` for after a stop (a mode that someone else set).
    void remember(const termios& mode);

    // Whether the process was continued after a stop, or the terminal changed
    // size, since the last call. Both wake `wait_for_input`.
    static bool take_continued();
    static bool take_resized();
};

}  // namespace quillmar::platform::detail
