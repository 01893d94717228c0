// SPDX-License-Identifier: Apache-2.0
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "interrupt_windows.hpp"

#include <atomic>

#include "platform/interrupt.hpp"

namespace quillmar::platform {

namespace {

// Set by the console's control handler, which runs on a thread of its own.
std::atomic<bool> g_pending{false};

BOOL WINAPI record_interrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    g_pending.store(true);
    return TRUE;  // handled: the process goes on
}

}  // namespace

InterruptScope::InterruptScope() {
    g_pending.store(false);
    ::SetConsoleCtrlHandler(record_interrupt, TRUE);
}

InterruptScope::~InterruptScope() {
    ::SetConsoleCtrlHandler(record_interrupt, FALSE);
    g_pending.store(false);
}

bool interrupt_pending() { return g_pending.load(); }

bool take_interrupt() { return g_pending.exchange(false); }

namespace detail {

bool interrupt_arrives_within(DWORD milliseconds) {
    constexpr DWORD k_step = 10;
    for (DWORD waited = 0;; waited += k_step) {
        if (g_pending.load()) return true;
        if (waited >= milliseconds) return false;
        ::Sleep(k_step);
    }
}

}  // namespace detail

}  // namespace quillmar::platform
