// SPDX-License-Identifier: Apache-2.0
#pragma once

// The engine processes of this system. Listing and killing differ by system
// (system_processes_posix.cpp: the process list; system_processes_windows.cpp:
// the system's own tools, or the process list where they are missing);
// starting, waiting and the process list (process_list.hpp) are shared.

#include "engine_control/engine_processes.hpp"

namespace quillmar::engine_control {

class SystemProcesses final : public EngineProcesses {
public:
    [[nodiscard]] std::expected<bool, std::string> engine_running() override;
    [[nodiscard]] std::expected<std::unique_ptr<StartedEngine>, std::string> start() override;
    bool program_found() override;
    std::string start_log() override;
    void sleep(std::chrono::milliseconds duration) override;
    [[nodiscard]] std::expected<EngineLookup, std::string> first_engine() override;
    [[nodiscard]] std::expected<void, std::string> kill(ProcessId pid) override;
    bool wait_until_gone(ProcessId pid, std::chrono::milliseconds limit) override;

#ifdef _WIN32
private:
    // Whether the stop under way found the engine with tasklist, so that
    // taskkill ends it too; after a process snapshot, TerminateProcess does.
    bool m_stop_with_tool = true;
#endif
};

}  // namespace quillmar::engine_control
