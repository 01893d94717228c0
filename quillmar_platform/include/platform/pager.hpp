// SPDX-License-Identifier: Apache-2.0
#pragma once

// A pager program showing text that this process writes to it. Implemented
// by pager_posix.cpp / pager_windows.cpp.

#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace quillmar::platform {

// The pager a system always has, for when none is chosen and none is
// installed: `more` on Windows; nothing on POSIX.
std::optional<std::string> system_pager();

// A pager command running with its standard input a pipe that this object
// writes, and its standard output and error this process's. While it runs the
// interrupt key is the pager's alone (this process neither ends nor records
// it) and a pager that quits early is no failure of this process.
class PagerProcess {
public:
    // Runs `command` as the system's shell runs a command line (`sh -c` on
    // POSIX, `cmd /c` on Windows), with this process's environment less the
    // variables named in `withheld` (compared as start_program compares
    // them). Fails when the shell cannot be started; a command the shell
    // cannot run ends at once, as a pager that quits does.
    [[nodiscard]] static std::expected<PagerProcess, std::error_code> start(
        const std::string& command, std::span<const std::string_view> withheld = {});

    PagerProcess(PagerProcess&& other) noexcept;
    PagerProcess& operator=(PagerProcess&&) = delete;
    // Finishes the pager, if not yet done.
    ~PagerProcess();

    // Passes `text` on to the pager, waiting while it does not read; false
    // once it no longer reads (it has quit), and then nothing more is written.
    bool write(std::string_view text);

    // Ends the pager's input and waits until the pager has ended; then the
    // terminal's modes are as they were before the start, and the interrupt
    // key is handled as before.
    void finish();

private:
    struct State;
    explicit PagerProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace quillmar::platform
