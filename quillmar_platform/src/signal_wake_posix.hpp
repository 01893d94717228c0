// SPDX-License-Identifier: Apache-2.0
#pragma once

// A pipe that the signal handlers of this layer write to, so that a wait for
// typed input also wakes for them (POSIX back ends only).

namespace quillmar::platform::detail {

// Creates the pipe once; call before installing a handler that wakes it.
void prepare_signal_wake();

// Async-signal-safe: wakes a `wait_for_input` that runs now or runs next.
void wake_from_signal();

enum class WaitResult { input, woken };

// Waits until `fd` can be read (or has failed, which its read then reports),
// or until a handler wakes the wait; the handler's flags tell why.
WaitResult wait_for_input(int fd);

}  // namespace quillmar::platform::detail
