// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <sys/ioctl.h>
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

// The editing keys the terminal's line discipline would handle in canonical
// mode. Canonical mode is off while a hidden line is read: it cuts a line at
// 4095 bytes, which loses part of a pasted password.
struct EditingKeys {
    cc_t erase;
    cc_t kill;
    cc_t word_erase;  // _POSIX_VDISABLE when IEXTEN is off
    cc_t end_of_file;
};

bool is_key(char byte, cc_t key) {
    return key != _POSIX_VDISABLE && static_cast<cc_t>(static_cast<unsigned char>(byte)) == key;
}

// Removes the last character (all the bytes of a UTF-8 sequence) from
// `line`, keeping its first `keep` bytes.
void erase_character(std::string& line, std::size_t keep) {
    while (line.size() > keep && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
        line.pop_back();
    if (line.size() > keep) line.pop_back();
}

// Removes the last word and the blanks after it, keeping `keep` bytes.
void erase_word(std::string& line, std::size_t keep) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (line.size() > keep && blank(line.back()))
        line.pop_back();
    while (line.size() > keep && !blank(line.back()))
        line.pop_back();
}

// One byte at a time so nothing after the line end is taken from a standard
// input that others read afterwards. The keys behave as in canonical mode:
// erase, kill and word erase change only what was typed since the last
// end-of-file key, which on an empty stretch ends the line (and on an empty
// line is the end of input).
std::expected<std::string, std::error_code> read_line(int fd, const EditingKeys& keys) {
    std::string line;
    std::size_t sent = 0;  // bytes an end-of-file key already handed over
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
        const bool end_key = n == 1 && is_key(byte, keys.end_of_file);
        if (n == 0 || (end_key && line.size() == sent)) {
            // End of input (Ctrl-D at the start of a line) ends a typed
            // password; with nothing typed there is no answer.
            if (line.empty()) return std::unexpected(std::make_error_code(std::errc::io_error));
            return line;
        }
        if (byte == '\n') break;
        if (end_key) {
            sent = line.size();
        } else if (is_key(byte, keys.erase)) {
            erase_character(line, sent);
        } else if (is_key(byte, keys.kill)) {
            line.resize(sent);
        } else if (is_key(byte, keys.word_erase)) {
            erase_word(line, sent);
        } else {
            line.push_back(byte);
        }
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) == 1; }

std::optional<WindowSize> window_size() {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) {
        return std::nullopt;
    }
    return WindowSize{.rows = size.ws_row, .columns = size.ws_col};
}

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
    hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON);
    hidden.c_cc[VMIN] = 1;
    hidden.c_cc[VTIME] = 0;
    const bool extended = (visible.c_lflag & IEXTEN) != 0;
    const EditingKeys keys{visible.c_cc[VERASE], visible.c_cc[VKILL],
                           extended ? visible.c_cc[VWERASE] : cc_t{_POSIX_VDISABLE},
                           visible.c_cc[VEOF]};
    detail::TerminalGuard guard(fd, visible);
    if (!guard.apply(hidden)) return std::unexpected(last_error());
    if (show_prompt) show_prompt();
    return read_line(fd, keys);
}

}  // namespace quillmar::platform
