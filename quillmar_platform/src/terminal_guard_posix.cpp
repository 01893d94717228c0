// SPDX-License-Identifier: Apache-2.0
#include "terminal_guard_posix.hpp"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "signal_wake_posix.hpp"

namespace quillmar::platform::detail {

namespace {

// Signals whose default action would end or stop the process with the
// terminal in the program's mode, then the two that only report.
constexpr std::array<int, 7> k_signals = {SIGINT,  SIGQUIT, SIGTERM, SIGHUP,
                                          SIGTSTP, SIGCONT, SIGWINCH};

// Read by the handlers; written only while the signals are blocked.
int g_fd = -1;
termios g_normal{};
termios g_mode{};
std::array<bool, k_signals.size()> g_installed{};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_resized{false};

void set_action(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

void on_signal(int signal) {
    const int saved_errno = errno;
    if (signal == SIGWINCH) {
        g_resized.store(true);
        wake_from_signal();
    } else if (signal == SIGCONT) {
        ::tcsetattr(g_fd, TCSANOW, &g_mode);
        g_continued.store(true);
        wake_from_signal();
    } else {
        ::tcsetattr(g_fd, TCSANOW, &g_normal);
        set_action(signal, SIG_DFL);
        ::raise(signal);  // pending until the signal is unblocked
        if (signal == SIGTSTP) {
            // Stop now, with the terminal as the shell expects it; once
            // continued, the program's mode again.
            sigset_t stop;
            sigemptyset(&stop);
            sigaddset(&stop, SIGTSTP);
            ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
            set_action(SIGTSTP, on_signal);
            ::tcsetattr(g_fd, TCSANOW, &g_mode);
            g_continued.store(true);
            wake_from_signal();
        }
        // Any other signal is delivered with its default action on return.
    }
    errno = saved_errno;
}

// Runs `change` with the guarded signals blocked, so no handler sees the
// globals half-written.
template <class Change>
void with_signals_blocked(Change change) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : k_signals)
        sigaddset(&set, signal);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &set, &before);
    change();
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

TerminalGuard::TerminalGuard(int fd, const termios& normal) {
    prepare_signal_wake();
    with_signals_blocked([&] {
        g_fd = fd;
        g_normal = normal;
        g_mode = normal;
        g_continued.store(false);
        g_resized.store(false);
        for (std::size_t i = 0; i < k_signals.size(); ++i) {
            struct sigaction current {};
            ::sigaction(k_signals[i], nullptr, &current);
            g_installed[i] = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
            if (g_installed[i]) set_action(k_signals[i], on_signal);
        }
    });
}

TerminalGuard::~TerminalGuard() {
    // Blocked, so no handler runs between putting the mode back and taking
    // the handlers away; pending signals then act as usual.
    with_signals_blocked([&] {
        ::tcsetattr(g_fd, TCSANOW, &g_normal);
        for (std::size_t i = 0; i < k_signals.size(); ++i) {
            if (g_installed[i]) set_action(k_signals[i], SIG_DFL);
            g_installed[i] = false;
        }
        g_fd = -1;
    });
}

bool TerminalGuard::apply(const termios& mode) {
    bool applied = false;
    int error = 0;
    with_signals_blocked([&] {
        g_mode = mode;
        applied = ::tcsetattr(g_fd, TCSANOW, &mode) == 0;
        error = errno;
    });
    errno = error;
    return applied;
}

void TerminalGuard::remember(const termios& mode) {
    with_signals_blocked([&] { g_mode = mode; });
}

bool TerminalGuard::take_continued() { return g_continued.exchange(false); }

bool TerminalGuard::take_resized() { return g_resized.exchange(false); }

}  // namespace quillmar::platform::detail
