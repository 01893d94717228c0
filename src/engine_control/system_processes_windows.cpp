// SPDX-License-Identifier: Apache-2.0
// The system's own tools list and stop the engine where they exist
// (windows_tools.cpp reads their output); where `wmic.exe` or `tasklist.exe`
// does not exist, as on a current Windows 11 without wmic, a process snapshot
// and a forced termination stand in for them. Each call decides once,
// from whether its tool exists.

#include "engine_control/system_processes.hpp"
#include "engine_control/windows_tools.hpp"
#include "process_list.hpp"

namespace quillmar::engine_control {

namespace {

ToolRun run(const ToolCommand& command) {
    return platform::run_capture(command.program, command.arguments);
}

bool exists(const ToolCommand& command) { return platform::program_exists(command.program); }

}  // namespace

std::expected<bool, std::string> SystemProcesses::engine_running() {
    const ToolCommand wmic = wmic_command();
    if (exists(wmic)) return engine_listed_by_wmic(run(wmic));
    return engine_in_process_list();
}

std::expected<EngineLookup, std::string> SystemProcesses::first_engine() {
    const ToolCommand tasklist = tasklist_command();
    m_stop_with_tool = exists(tasklist);
    if (m_stop_with_tool) return first_engine_in_tasklist(run(tasklist));
    return first_engine_in_process_list();
}

std::expected<void, std::string> SystemProcesses::kill(ProcessId pid) {
    if (m_stop_with_tool) return taskkill_outcome(run(taskkill_command(pid)));
    return kill_listed_process(pid);
}

}  // namespace quillmar::engine_control
