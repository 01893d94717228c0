// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <vector>

#include "descriptor_posix.hpp"
#include "errno_posix.hpp"
#include "platform/pager.hpp"
#include "spawn_posix.hpp"

namespace quillmar::platform {

namespace {

// Ignored while the pager runs: the interrupt and quit keys reach the pager
// too, which decides what they mean, and its early end must not end us with
// the write that finds its input closed.
constexpr std::array<int, 3> k_left_to_the_pager = {SIGINT, SIGQUIT, SIGPIPE};

}  // namespace

std::optional<std::string> system_pager() { return std::nullopt; }

struct PagerProcess::State {
    int input = -1;  // the pipe's end we write
    pid_t pid = -1;
    std::array<struct sigaction, k_left_to_the_pager.size()> previous{};
    std::optional<termios> terminal_mode;

    void ignore_signals() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (std::size_t i = 0; i < k_left_to_the_pager.size(); ++i)
            ::sigaction(k_left_to_the_pager[i], &ignore, &previous[i]);
    }

    void restore_signals() {
        for (std::size_t i = 0; i < k_left_to_the_pager.size(); ++i)
            ::sigaction(k_left_to_the_pager[i], &previous[i], nullptr);
    }
};

PagerProcess::PagerProcess(std::unique_ptr<State> state) : m_state(std::move(state)) {}
PagerProcess::PagerProcess(PagerProcess&& other) noexcept = default;
PagerProcess::~PagerProcess() { finish(); }

std::expected<PagerProcess, std::error_code> PagerProcess::start(
    const std::string& command, std::span<const std::string_view> withheld) {
    auto state = std::make_unique<State>();
    // A pager that is killed, or forgets, leaves the terminal in its own
    // mode; the one before it is put back.
    if (termios mode{}; ::tcgetattr(STDOUT_FILENO, &mode) == 0) state->terminal_mode = mode;
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(last_error());
    const Descriptor read_end(pipe_fds[0]);
    Descriptor write_end(pipe_fds[1]);
    // Before the start: an interrupt at once must not end us either. The
    // child gets every signal's default action back.
    state->ignore_signals();
    SpawnSetup setup(false);
    setup.duplicate(read_end.get(), STDIN_FILENO);
    const std::vector<std::string> arguments{"-c", command};
    const std::vector<char*> environment = environment_without(withheld);
    const auto pid = setup.spawn("/bin/sh", arguments, environment.data());
    if (!pid) {
        state->restore_signals();
        return std::unexpected(pid.error());
    }
    state->pid = *pid;
    state->input = write_end.release();
    return PagerProcess(std::move(state));
}

bool PagerProcess::write(std::string_view text) {
    if (!m_state || m_state->input < 0) return false;
    while (!text.empty()) {
        const ssize_t written = ::write(m_state->input, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            // EPIPE: the pager has quit. Nothing more goes to it.
            ::close(m_state->input);
            m_state->input = -1;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

void PagerProcess::finish() {
    if (!m_state || m_state->pid < 0) return;
    if (m_state->input >= 0) ::close(m_state->input);
    m_state->input = -1;
    while (::waitpid(m_state->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    m_state->pid = -1;
    if (m_state->terminal_mode) ::tcsetattr(STDOUT_FILENO, TCSANOW, &*m_state->terminal_mode);
    m_state->restore_signals();
}

}  // namespace quillmar::platform
