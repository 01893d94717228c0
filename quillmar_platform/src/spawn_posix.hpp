// SPDX-License-Identifier: Apache-2.0
#pragma once

// Starting a child process with posix_spawnp, for the POSIX back ends that
// start programs (include only from *_posix.cpp).

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillmar::platform {

// This process's environment less the variables named in `withheld` (names
// compared exactly), ending in a null entry, as spawn takes it; the entries
// are this process's own.
std::vector<char*> environment_without(std::span<const std::string_view> withheld);

// File actions and attributes of one posix_spawnp call: a clean signal state
// and no descriptors beyond the three standard ones, so a caller's pipe
// cannot be held open by a long-lived child. The first set-up call that fails
// is kept, and spawn reports it instead of starting a child set up halfway.
class SpawnSetup {
public:
    explicit SpawnSetup(bool own_session);
    ~SpawnSetup();
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    void null_device(int fd);
    void duplicate(int from, int to);

    [[nodiscard]] std::expected<pid_t, std::error_code> spawn(
        const std::string& program, std::span<const std::string> arguments,
        char* const* environment = environ);

private:
    // Keeps the first failure; true when `result` is success.
    bool record(int result);

    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attributes{};
    bool m_actions_ready = false;
    bool m_attributes_ready = false;
    int m_error = 0;
};

}  // namespace quillmar::platform
