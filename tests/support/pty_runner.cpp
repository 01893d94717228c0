// SPDX-License-Identifier: Apache-2.0
#include "pty_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "exec_arguments.hpp"

namespace quillmar::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Reads whatever is available from the two descriptors until `done` or the
// deadline; a descriptor at its end is closed and set to -1.
template <class Done>
bool pump(int& terminal_fd, int& err_fd, PtyResult& result, Clock::time_point deadline, Done done) {
    while (!done()) {
        if (terminal_fd < 0 && err_fd < 0) return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2] = {{terminal_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) return false;
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? terminal_fd : err_fd;
            if (fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {  // EIO on the terminal once the child has ended
                ::close(fd);
                fd = -1;
            } else {
                (i == 0 ? result.terminal : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    return true;
}

}  // namespace

PtyResult run_in_pty(const std::string& program, const std::vector<std::string>& arguments,
                     const PtyOptions& options) {
    int err_pipe[2] = {-1, -1};
    if (options.separate_stderr && ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const ExecArguments exec(program, arguments, options.environment);

    winsize size{};
    size.ws_row = options.rows;
    size.ws_col = options.columns;
    int master = -1;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        if (err_pipe[1] >= 0) ::dup2(err_pipe[1], 2);
        ::execve(program.c_str(), exec.argv(), exec.envp());
        ::_exit(127);
    }
    if (err_pipe[1] >= 0) ::close(err_pipe[1]);
    int terminal_fd = master;
    int err_fd = err_pipe[0];

    PtyResult result;
    // Each wait looks only at output that came after the previous match, so a
    // prompt shown again is waited for again.
    std::size_t terminal_from = 0;
    std::size_t err_from = 0;
    auto found_after = [](const std::string& text, const std::string& wanted, std::size_t& from) {
        const std::size_t at = text.find(wanted, from);
        if (at == std::string::npos) return false;
        from = at + wanted.size();
        return true;
    };
    for (const PtyStep& step : options.script) {
        const auto deadline = Clock::now() + options.timeout;
        const bool seen = pump(terminal_fd, err_fd, result, deadline, [&] {
            return step.wait_for.empty() ||
                   found_after(result.terminal, step.wait_for, terminal_from) ||
                   found_after(result.err, step.wait_for, err_from);
        });
        if (!seen) {
            result.timed_out = true;
            break;
        }
        if (step.pause.count() > 0) {
            pump(terminal_fd, err_fd, result, Clock::now() + step.pause, [] { return false; });
        }
        if (step.run) step.run();
        if (!step.send.empty() && terminal_fd >= 0) {
            if (::write(terminal_fd, step.send.data(), step.send.size()) < 0) break;
        }
    }
    if (!result.timed_out) {
        pump(terminal_fd, err_fd, result, Clock::now() + options.timeout, [] { return false; });
    }
    // The terminal reports its end a moment before the child can be reaped,
    // so a child that closed it gets the time-out to finish before it counts
    // as hung.
    int status = 0;
    pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    const auto reap_deadline = Clock::now() + options.timeout;
    while (reaped == 0 && terminal_fd < 0 && !result.timed_out && Clock::now() < reap_deadline) {
        ::usleep(1000);
        reaped = ::waitpid(pid, &status, WNOHANG);
    }
    if (reaped == 0) {
        // Still running after its input and the time-out: stop the one child we started.
        result.timed_out = true;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    if (terminal_fd >= 0) ::close(terminal_fd);
    if (err_fd >= 0) ::close(err_fd);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string on_terminal(std::string_view lines) {
    std::string shown;
    for (const char c : lines) {
        if (c == '\n') shown.push_back('\r');
        shown.push_back(c);
    }
    return shown;
}

bool holds_raw_controls(std::string_view terminal) {
    for (std::size_t i = 0; i < terminal.size(); ++i) {
        const auto byte = static_cast<unsigned char>(terminal[i]);
        if ((byte < 0x20 && byte != '\r' && byte != '\n') || byte == 0x7F) return true;
        // C1 characters are U+0080 to U+009F: C2 80 to C2 9F.
        if (byte == 0xC2 && i + 1 < terminal.size() &&
            static_cast<unsigned char>(terminal[i + 1]) < 0xA0 &&
            static_cast<unsigned char>(terminal[i + 1]) >= 0x80) {
            return true;
        }
    }
    return false;
}

}  // namespace quillmar::testing
