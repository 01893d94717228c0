// SPDX-License-Identifier: Apache-2.0
#include "spawn_posix.hpp"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <vector>

namespace quillmar::platform {

// Prepares and makes posix_spawnp calls. A SpawnSetup collects file actions through null_device
// and duplicate, which the child carries out in the order they were added, and spawn appends the
// closing of other descriptors before it starts the program. Set-up failures go through record and
// surface in spawn. The environment list borrows its strings from `environ`, so the environment
// must not change while the list is in use.
std::vector<char*> environment_without(std::span<const std::string_view> withheld) {
    std::vector<char*> environment;
    for (char* const* entry = environ; *entry != nullptr; ++entry) {
        const std::string_view assignment(*entry);
        // The "=" must follow the name directly: withholding "PATH" hides "PATH=/bin" but keeps
        // "PATHS=x".
        const bool hidden = std::ranges::any_of(withheld, [&](std::string_view name) {
            return assignment.starts_with(name) && assignment.size() > name.size() &&
                   assignment[name.size()] == '=';
        });
        if (!hidden) environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    return environment;
}

SpawnSetup::SpawnSetup(bool own_session) {
    m_actions_ready = record(::posix_spawn_file_actions_init(&m_actions));
    m_attributes_ready = record(::posix_spawnattr_init(&m_attributes));
    // The failure is already recorded, so spawn will refuse to start anything.
    if (!m_attributes_ready) return;
    sigset_t signals;
    ::sigemptyset(&signals);
    // Blocked and ignored signals both survive exec. The empty mask unblocks them, and the full
    // default set undoes any that this process ignores.
    record(::posix_spawnattr_setsigmask(&m_attributes, &signals));
    ::sigfillset(&signals);
    record(::posix_spawnattr_setsigdefault(&m_attributes, &signals));
    // The mask and default set have no effect unless their flags are set.
    int flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (own_session) flags |= POSIX_SPAWN_SETSID;
    record(::posix_spawnattr_setflags(&m_attributes, static_cast<short>(flags)));
}

// Destroying an object whose initialisation failed is undefined, hence the two flags.
SpawnSetup::~SpawnSetup() {
    if (m_actions_ready) ::posix_spawn_file_actions_destroy(&m_actions);
    if (m_attributes_ready) ::posix_spawnattr_destroy(&m_attributes);
}

void SpawnSetup::null_device(int fd) {
    if (m_actions_ready) {
        record(::posix_spawn_file_actions_addopen(&m_actions, fd, "/dev/null",
                                                  fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0));
    }
}

void SpawnSetup::duplicate(int from, int to) {
    if (m_actions_ready) record(::posix_spawn_file_actions_adddup2(&m_actions, from, to));
}

std::expected<pid_t, std::error_code> SpawnSetup::spawn(const std::string& program,
                                                        std::span<const std::string> arguments,
                                                        char* const* environment) {
    // This has to be the last action: earlier, it would close descriptors that a duplicate action
    // still needs to copy from.
    if (m_actions_ready)
        record(::posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1));
    if (m_error != 0) return std::unexpected(std::error_code(m_error, std::system_category()));
    // The pointers borrow from `program` and `arguments`, which outlive the call; the casts only
    // satisfy the C signature.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error number is the return value, not errno.
    const int result =
        ::posix_spawnp(&pid, program.c_str(), &m_actions, &m_attributes, argv.data(), environment);
    if (result != 0) return std::unexpected(std::error_code(result, std::system_category()));
    return pid;
}

bool SpawnSetup::record(int result) {
    if (result != 0 && m_error == 0) m_error = result;
    return result == 0;
}

}  // namespace quillmar::platform
