// SPDX-License-Identifier: Apache-2.0
#include <signal.h>

#include <atomic>
#include <cerrno>

#include "platform/interrupt.hpp"
#include "signal_wake_posix.hpp"

namespace quillmar::platform {

namespace {

std::atomic<bool> g_pending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read and written by a signal handler");

struct sigaction g_previous {};

void record_interrupt(int) {
    g_pending.store(true);
    detail::wake_from_signal();
}

}  // namespace

InterruptScope::InterruptScope() {
    detail::prepare_signal_wake();
    g_pending.store(false);
    struct sigaction action {};
    action.sa_handler = record_interrupt;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep every other blocking call of the program as it
    // was; the waits for typed input wake through the pipe instead.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &g_previous);
}

InterruptScope::~InterruptScope() {
    ::sigaction(SIGINT, &g_previous, nullptr);
    g_pending.store(false);
}

bool interrupt_pending() { return g_pending.load(); }

bool take_interrupt() { return g_pending.exchange(false); }

}  // namespace quillmar::platform
