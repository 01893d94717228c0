// SPDX-License-Identifier: Apache-2.0
// The process table stands in for the Windows tools: the engine runs when a
// live process has the engine's name, and the first one is the lowest id.

#include "engine_control/system_processes.hpp"
#include "process_list.hpp"

namespace quillmar::engine_control {

std::expected<bool, std::string> SystemProcesses::engine_running() {
    return engine_in_process_list();
}

std::expected<EngineLookup, std::string> SystemProcesses::first_engine() {
    return first_engine_in_process_list();
}

std::expected<void, std::string> SystemProcesses::kill(ProcessId pid) {
    return kill_listed_process(pid);
}

}  // namespace quillmar::engine_control
