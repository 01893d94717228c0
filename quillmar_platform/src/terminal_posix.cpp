#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "descriptor_posix.hpp"
#include "errno_posix.hpp"
#include "platform/interrupt.hpp"
#include "platform/terminal.hpp"
#include "signal_wake_posix.hpp"
#include "terminal_guard_posix.hpp"

namespace quillmar::platform {

namespace {

// One byte at a time so nothing after the line end is taken from a standard
// input that others read afterwards.
std::expected<std::string, std::error_code> read_line(int fd) {
    std::string line;
    for (;;) {
        if (detail::wait_for_input(fd) == detail::WaitResult::woken) {
            if (take_interrupt())
                return std::unexpected(std::make_error_code(std::errc::operation_canceled));
            continue;
        }
        char byte = 0;
        const ssize_t n = ::read(fd, &byte, 1);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) {
            // End of input (Ctrl-D at the start of a line) ends a typed
            // password; with nothing typed there is no answer.
            if (line.empty()) return std::unexpected(std::make_error_code(std::errc::io_error));
            return line;
        }
        if (byte == '\n') break;
        line.push_back(byte);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

std::expected<std::string, std::error_code> read_hidden_line(
    const std::function<void()>& show_prompt) {
    std::optional<Descriptor> controlling;
    int fd = STDIN_FILENO;
    if (::isatty(fd) != 1) {
        fd = controlling.emplace(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)).get();
        if (fd < 0) return std::unexpected(last_error());
    }
    termios visible{};
    if (::tcgetattr(fd, &visible) != 0) return std::unexpected(last_error());

    termios hidden = visible;
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    hidden.c_lflag |= ICANON;
    detail::TerminalGuard guard(fd, visible);
    if (!guard.apply(hidden)) return std::unexpected(last_error());
    if (show_prompt) show_prompt();
    return read_line(fd);
}

}  // namespace quillmar::platform
