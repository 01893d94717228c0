#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "errno_posix.hpp"
#include "platform/terminal.hpp"

namespace quillmar::platform {

namespace {

// Signals whose default action would end or stop the process with echo off.
constexpr std::array<int, 5> k_signals = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};

// Read by the signal handler; written only while the signals are blocked.
int g_fd = -1;
termios g_visible{};
termios g_hidden{};

void set_action(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal, &action, nullptr);
}

void restore_terminal_on_signal(int signal) {
    const int saved_errno = errno;
    ::tcsetattr(g_fd, TCSANOW, &g_visible);
    set_action(signal, SIG_DFL);
    ::raise(signal);  // pending until the signal is unblocked
    if (signal == SIGTSTP) {
        // Stop now, with the terminal as the user expects it in the shell;
        // once continued, hide the input again and go on reading.
        sigset_t stop;
        sigemptyset(&stop);
        sigaddset(&stop, SIGTSTP);
        ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        set_action(SIGTSTP, restore_terminal_on_signal);
        ::tcsetattr(g_fd, TCSANOW, &g_hidden);
    }
    // Any other signal is delivered with its default action on return.
    errno = saved_errno;
}

sigset_t signal_set() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : k_signals)
        sigaddset(&set, signal);
    return set;
}

// Echo off on `fd` for its lifetime, with the handlers that put it back if a
// signal strikes meanwhile. Handlers are installed only over the default
// action, so an ignored signal stays ignored.
class HiddenInput {
  public:
    HiddenInput(int fd, const termios& visible) {
        termios hidden = visible;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        hidden.c_lflag |= ICANON;

        const sigset_t set = signal_set();
        sigset_t before;
        ::sigprocmask(SIG_BLOCK, &set, &before);
        g_fd = fd;
        g_visible = visible;
        g_hidden = hidden;
        for (std::size_t i = 0; i < k_signals.size(); ++i) {
            struct sigaction current {};
            ::sigaction(k_signals[i], nullptr, &current);
            m_installed[i] = (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
            if (m_installed[i])
                set_action(k_signals[i], restore_terminal_on_signal);
        }
        m_hidden = ::tcsetattr(fd, TCSANOW, &hidden) == 0;
        if (!m_hidden)
            m_error = last_error();
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
    }

    ~HiddenInput() {
        // Blocked, so no handler runs between putting the mode back and
        // taking the handlers away; pending signals then act as usual.
        const sigset_t set = signal_set();
        sigset_t before;
        ::sigprocmask(SIG_BLOCK, &set, &before);
        ::tcsetattr(g_fd, TCSANOW, &g_visible);
        for (std::size_t i = 0; i < k_signals.size(); ++i) {
            if (m_installed[i])
                set_action(k_signals[i], SIG_DFL);
        }
        g_fd = -1;
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
    }

    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

    bool hidden() const { return m_hidden; }
    std::error_code error() const { return m_error; }

  private:
    std::array<bool, k_signals.size()> m_installed{};
    bool m_hidden = false;
    std::error_code m_error;
};

class ControllingTerminal {
  public:
    ControllingTerminal() : m_fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {}
    ~ControllingTerminal() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ControllingTerminal(const ControllingTerminal&) = delete;
    ControllingTerminal& operator=(const ControllingTerminal&) = delete;

    int fd() const { return m_fd; }

  private:
    int m_fd;
};

// One byte at a time so nothing after the line end is taken from a standard
// input that others read afterwards.
std::expected<std::string, std::error_code> read_line(int fd) {
    std::string line;
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        if (n == 0) {
            // End of input (Ctrl-D at the start of a line) ends a typed
            // password; with nothing typed there is no answer.
            if (line.empty())
                return std::unexpected(std::make_error_code(std::errc::io_error));
            return line;
        }
        if (byte == '\n')
            break;
        line.push_back(byte);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

std::expected<std::string, std::error_code> read_hidden_line(
    const std::function<void()>& show_prompt) {
    std::optional<ControllingTerminal> controlling;
    int fd = STDIN_FILENO;
    if (::isatty(fd) != 1) {
        fd = controlling.emplace().fd();
        if (fd < 0)
            return std::unexpected(last_error());
    }
    termios visible{};
    if (::tcgetattr(fd, &visible) != 0)
        return std::unexpected(last_error());

    const HiddenInput hidden(fd, visible);
    if (!hidden.hidden())
        return std::unexpected(hidden.error());
    if (show_prompt)
        show_prompt();
    return read_line(fd);
}

}  // namespace quillmar::platform
