// SPDX-License-Identifier: Apache-2.0
#pragma once

// Processes: starting a program detached from the terminal, checking on it,
// running a program for its output, listing and stopping processes by name.
// Implemented by process_posix.cpp / process_windows.cpp.

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace quillmar::platform {

using ProcessId = std::uint32_t;

enum class ChildState { running, ended };

// A program started by `start_program`. Destroying it releases it.
class Child {
public:
    Child(Child&& other) noexcept
        : m_native(other.m_native), m_owned(std::exchange(other.m_owned, false)) {}
    Child& operator=(Child&&) = delete;
    ~Child() { release(); }

    // Whether the child still runs, without waiting; the system's error when
    // that cannot be told.
    [[nodiscard]] std::expected<ChildState, std::error_code> check();

    // Lets the child go: it is neither waited for nor stopped and outlives
    // this process.
    void release();

private:
    friend std::expected<Child, std::error_code> start_program(
        const std::string& program, std::span<const std::string_view> withheld);
    explicit Child(std::intptr_t native) : m_native(native) {}

    std::intptr_t m_native;  // POSIX: the process id; Windows: the process handle
    bool m_owned = true;
};

// Starts `program`, a bare name found on PATH, with no arguments, its standard
// streams on the null device and this process's environment and working
// folder, less the variables named in `withheld` (names compared as the
// system does: exactly on POSIX, ignoring case on Windows). It is detached from the terminal, so
// neither the terminal's interrupt key nor the closing of the terminal reaches it: on POSIX it gets
// a session of its own; on Windows it has no console and a process group of
// its own (and leaves the caller's job where the job allows it).
[[nodiscard]] std::expected<Child, std::error_code> start_program(
    const std::string& program, std::span<const std::string_view> withheld = {});

struct CapturedRun {
    std::string output;    // everything the program wrote to standard output
    int exit_status = -1;  // -1 when it was ended by a signal
};

// Runs `program` (a bare name found on PATH) with `arguments` to its end,
// standard input from the null device, standard error discarded. Fails only
// when the program cannot be started or its output cannot be read.
[[nodiscard]] std::expected<CapturedRun, std::error_code> run_capture(
    const std::string& program, std::span<const std::string> arguments);

// Whether `program`, a bare name, would be found by `start_program` and
// `run_capture` (on Windows: `program`.exe in their search folders).
bool program_exists(const std::string& program);

// The running processes named `program`, processes that have ended but not
// been reaped left out. On POSIX in ascending id order, and only those whose
// real user id is this process's real user id (root's included, for root
// alone); on Windows every user's whose image name is exactly
// `program`.exe, in the order of a process snapshot, as its own tools see them.
[[nodiscard]] std::expected<std::vector<ProcessId>, std::error_code> list_processes_named(
    const std::string& program);

// When the process started, in nanoseconds since 1970-01-01 UTC (as
// FileIdentity counts a file's times). On POSIX the kernel keeps it in clock
// ticks (1/100 s), so it is rounded down to one. Fails with the system's
// error when the process is gone or cannot be asked.
[[nodiscard]] std::expected<std::int64_t, std::error_code> process_start_time(ProcessId pid);

// Ends the process at once; it cannot clean up.
[[nodiscard]] std::expected<void, std::error_code> kill_process(ProcessId pid);

// Waits, up to `limit`, until the process has ended (reaped or not). True
// when it has.
bool wait_until_gone(ProcessId pid, std::chrono::milliseconds limit);

}  // namespace quillmar::platform
