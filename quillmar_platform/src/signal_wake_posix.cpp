// SPDX-License-Identifier: Apache-2.0
#include "signal_wake_posix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace quillmar::platform::detail {

namespace {

// Written by handlers; created before any handler that writes to it.
int g_pipe[2] = {-1, -1};

void drain() {
    char bytes[64];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

}  // namespace

void prepare_signal_wake() {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
    }
}

void wake_from_signal() {
    if (g_pipe[1] < 0) return;
    const int saved_errno = errno;
    const char byte = 0;
    // A full pipe already holds a wake.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved_errno;
}

WaitResult wait_for_input(int fd) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {g_pipe[0], POLLIN, 0}};
    const nfds_t count = g_pipe[0] >= 0 ? 2 : 1;
    for (;;) {
        const int ready = ::poll(fds, count, -1);
        if (ready < 0) {
            // Another signal's handler ran: its flags are for the caller to read.
            if (errno == EINTR) return WaitResult::woken;
            return WaitResult::input;  // the read shows the error
        }
        if (count == 2 && fds[1].revents != 0) {
            drain();
            return WaitResult::woken;
        }
        if (fds[0].revents != 0) return WaitResult::input;
    }
}

}  // namespace quillmar::platform::detail
