// SPDX-License-Identifier: Apache-2.0
// Time from starting `quillmar console` until its first prompt shows, on a
// pseudo-terminal (where the console edits lines) and with piped standard
// input and output (the plain cycle), in alternating runs so that a change
// of load falls on both alike. The environment is passed on, so an engine
// must already be running for the HOME it names. Prints, per program given,
// the median of each in milliseconds: "terminal <ms> pipe <ms>".
//   quillmar_console_start <runs> <quillmar>...

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view k_prompt = "quillmar> ";
constexpr int k_bound_ms = 10000;

// Reads `fd` until the prompt has come; false at its end or after the bound.
bool wait_for_prompt(int fd) {
    std::string seen;
    char buffer[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, k_bound_ms) <= 0) return false;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
        if (seen.find(k_prompt) != std::string::npos) return true;
    }
}

void drain_and_reap(int fd, pid_t pid) {
    char buffer[4096];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
    ::waitpid(pid, nullptr, 0);
}

void exec_console(const char* program) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);  // the banner goes nowhere in both modes alike
    ::execl(program, program, "console", static_cast<char*>(nullptr));
    ::_exit(127);
}

double on_terminal(const char* program) {
    const auto start = Clock::now();
    int master = -1;
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 200;
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) exec_console(program);
    if (!wait_for_prompt(master)) std::fprintf(stderr, "no prompt on the terminal\n");
    const auto shown = Clock::now();
    (void)!::write(master, "\x04", 1);  // Ctrl-D ends it
    drain_and_reap(master, pid);
    return std::chrono::duration<double, std::milli>(shown - start).count();
}

double through_pipes(const char* program) {
    const auto start = Clock::now();
    int input[2], output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) std::exit(1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        ::close(input[1]);
        ::close(output[0]);
        exec_console(program);
    }
    ::close(input[0]);
    ::close(output[1]);
    if (!wait_for_prompt(output[0])) std::fprintf(stderr, "no prompt in the pipe\n");
    const auto shown = Clock::now();
    ::close(input[1]);  // end of input ends it
    drain_and_reap(output[0], pid);
    return std::chrono::duration<double, std::milli>(shown - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s runs quillmar...\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    const auto programs = static_cast<std::size_t>(argc - 2);
    std::vector<std::vector<double>> terminal(programs), pipe(programs);
    for (int run = 0; run < runs; ++run) {
        for (std::size_t p = 0; p < programs; ++p) {
            terminal[p].push_back(on_terminal(argv[2 + p]));
            pipe[p].push_back(through_pipes(argv[2 + p]));
        }
    }
    for (std::size_t p = 0; p < programs; ++p) {
        std::printf("terminal %.2f pipe %.2f\n", median(terminal[p]), median(pipe[p]));
    }
    return 0;
}
