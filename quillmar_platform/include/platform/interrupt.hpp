// SPDX-License-Identifier: Apache-2.0
#pragma once

// Ctrl-C as something the program handles instead of its end. While an
// InterruptScope lives, the interrupt key (SIGINT on POSIX; Ctrl-C and
// Ctrl-Break on Windows) only records that it was pressed, and the waits of
// this layer for typed input (line editing, hidden input) return early for it.
// Everything else the program does goes on undisturbed.

namespace quillmar::platform {

class InterruptScope {
public:
    // Installs the handler; one scope at a time.
    InterruptScope();
    // Puts the previous handling back and forgets an interrupt not yet taken.
    ~InterruptScope();
    InterruptScope(const InterruptScope&) = delete;
    InterruptScope& operator=(const InterruptScope&) = delete;
};

// Whether the interrupt key was pressed since the last `take_interrupt`.
bool interrupt_pending();

// The same, and forgets it.
bool take_interrupt();

}  // namespace quillmar::platform
