// The system's own tools list and stop the engine where they exist
// (windows_tools.cpp reads their output); where `wmic.exe` or `tasklist.exe`
// does not exist, as on a current Windows 11 without wmic, a process snapshot
// and a forced termination stand in for them. Each call decides once,
// from whether its tool exists.

#include "engine_control/system_processes.hpp"
#include "engine_control/windows_tools.hpp"

namespace quillmar::engine_control {

namespace {

ToolRun run(const ToolCommand& command) {
    return platform::run_capture(command.program, command.arguments);
}

bool exists(const ToolCommand& command) { return platform::program_exists(command.program); }

// The engine's processes in the snapshot's order.
std::expected<std::vector<ProcessId>, std::string> snapshot_engines() {
    auto found = platform::list_processes_named(std::string(k_engine_program));
    if (!found) return std::unexpected("failed to list processes: " + found.error().message());
    return std::move(*found);
}

}  // namespace

std::expected<bool, std::string> SystemProcesses::engine_running() {
    const ToolCommand wmic = wmic_command();
    if (exists(wmic)) return engine_listed_by_wmic(run(wmic));
    const auto found = snapshot_engines();
    if (!found) return std::unexpected(found.error());
    return !found->empty();
}

std::expected<EngineLookup, std::string> SystemProcesses::first_engine() {
    const ToolCommand tasklist = tasklist_command();
    m_stop_with_tool = exists(tasklist);
    if (m_stop_with_tool) return first_engine_in_tasklist(run(tasklist));
    const auto found = snapshot_engines();
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return EngineLookup{EngineLookup::Result::not_listed};
    return EngineLookup{EngineLookup::Result::found, found->front()};
}

std::expected<void, std::string> SystemProcesses::kill(ProcessId pid) {
    if (m_stop_with_tool) return taskkill_outcome(run(taskkill_command(pid)));
    const auto killed = platform::kill_process(pid);
    if (!killed) return std::unexpected(killed.error().message());
    return {};
}

}  // namespace quillmar::engine_control
