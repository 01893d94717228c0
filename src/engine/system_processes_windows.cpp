// The system's own tools list and stop the engine; windows_tools.cpp reads
// their output.

#include "engine/system_processes.hpp"
#include "engine/windows_tools.hpp"

namespace quillmar::engine {

namespace {

ToolRun run(const ToolCommand& command) {
    return platform::run_capture(command.program, command.arguments);
}

}  // namespace

std::expected<bool, std::string> SystemProcesses::engine_running() {
    return engine_listed_by_wmic(run(wmic_command()));
}

std::expected<EngineLookup, std::string> SystemProcesses::first_engine() {
    return first_engine_in_tasklist(run(tasklist_command()));
}

std::expected<void, std::string> SystemProcesses::kill(ProcessId pid) {
    return taskkill_outcome(run(taskkill_command(pid)));
}

}  // namespace quillmar::engine
