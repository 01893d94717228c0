// SPDX-License-Identifier: Apache-2.0
#include "process_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

#include "exec_arguments.hpp"

namespace quillmar::testing {

namespace {

// Runs a child process with its three standard streams on pipes and collects what it prints and
// how it ended. The parent forks, serves its own pipe ends from one poll loop until both outputs
// have ended, the deadline has passed or poll fails, and reaps the child last. A descriptor of -1
// marks a finished stream throughout: close_fd sets it, the loop condition tests it and poll skips
// it, so closing a stream twice does nothing.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options) {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    // The copies that dup2 puts on 0, 1 and 2 do not carry the close-on-exec flag, while the
    // original ends close at execve. A child left holding in_pipe[1] would never see its own input
    // end.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
        ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const ExecArguments exec(program, arguments, options.environment);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        ::dup2(in_pipe[0], 0);
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::execve(program.c_str(), exec.argv(), exec.envp());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    int in_fd = in_pipe[1], out_fd = out_pipe[0], err_fd = err_pipe[0];
    ::signal(SIGPIPE, SIG_IGN);

    RunResult result;
    std::size_t written = 0;
    if (options.input.empty()) close_fd(in_fd);
    const auto deadline = std::chrono::steady_clock::now() +
                          options.timeout.value_or(std::chrono::milliseconds::zero());
    while (out_fd >= 0 || err_fd >= 0) {
        int wait = -1;
        if (options.timeout) {
            // Rounded up so that a last fraction of a millisecond still counts as time left: 0.4
            // ms becomes 1, where truncation would give 0 and kill the child early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                ::kill(pid, SIGKILL);
                result.timed_out = true;
                break;
            }
            // The cap keeps a very long time-out within int. With 2500 ms left, poll waits at most
            // 1000 and the next round works out the rest.
            wait = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1000));
        }
        pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
        if (::poll(fds, 3, wait) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        char buffer[65536];
        for (int i = 0; i < 2; ++i) {
            int& fd = i == 0 ? out_fd : err_fd;
            // Any event leads to a read, not just POLLIN: a closed pipe with nothing left may
            // report POLLHUP alone, and the read of 0 bytes is what ends the stream.
            if (fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                close_fd(fd);
            } else {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (in_fd >= 0 && fds[2].revents != 0) {
            const ssize_t n =
                ::write(in_fd, options.input.data() + written, options.input.size() - written);
            // With SIGPIPE ignored, a child that has closed its input shows up here as a failed
            // write; the rest of the input is dropped and its output is still read.
            if (n <= 0) {
                close_fd(in_fd);
            } else {
                written += static_cast<std::size_t>(n);
                if (written == options.input.size()) close_fd(in_fd);
            }
        }
    }
    close_fd(in_fd);
    close_fd(out_fd);
    close_fd(err_fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string program_path(const char* variable) {
    const char* value = std::getenv(variable);
    if (value == nullptr) throw std::runtime_error(std::string(variable) + " is not set");
    return value;
}

}  // namespace quillmar::testing
