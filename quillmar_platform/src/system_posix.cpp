// SPDX-License-Identifier: Apache-2.0
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/platform.hpp"

namespace quillmar::platform {

// Answers the platform layer's questions about console, arguments, environment and randomness with
// direct POSIX calls, and needs no console preparation here.
void prepare_console() {}

std::vector<std::string> command_line_arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

std::optional<std::string> environment_variable(Variable variable) {
    const char* value = std::getenv(std::string(variable_name(variable)).c_str());
    if (value == nullptr) return std::nullopt;
    // Copied because a later change to the environment may invalidate the pointer from getenv.
    return std::string(value);
}

bool stdout_is_terminal() { return ::isatty(STDOUT_FILENO) == 1; }
bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) == 1; }

std::expected<void, std::error_code> secure_random(std::span<std::byte> buffer) {
    std::size_t done = 0;
    // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
    // continues from `done`; an empty buffer succeeds at once.
    while (done < buffer.size()) {
        const ssize_t n = ::getrandom(buffer.data() + done, buffer.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::error_code(errno, std::system_category()));
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

}  // namespace quillmar::platform
