// SPDX-License-Identifier: Apache-2.0
#pragma once

// For the Windows back ends (include after windows.h): a console read that
// Ctrl-C ends returns before the control handler, which runs on a thread of
// its own, has recorded the interrupt.

namespace quillmar::platform::detail {

// Waits up to `milliseconds` for an interrupt to be recorded; true when one is.
bool interrupt_arrives_within(DWORD milliseconds);

}  // namespace quillmar::platform::detail
