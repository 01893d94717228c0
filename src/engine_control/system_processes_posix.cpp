// The process table stands in for the Windows tools: the engine runs when a
// live process has the engine's name, and the first one is the lowest id.

#include "engine_control/system_processes.hpp"

namespace quillmar::engine_control {

namespace {

std::expected<std::vector<ProcessId>, std::string> engine_processes() {
    auto found = platform::list_processes_named(std::string(k_engine_program));
    if (!found) return std::unexpected("failed to list processes: " + found.error().message());
    return std::move(*found);
}

}  // namespace

std::expected<bool, std::string> SystemProcesses::engine_running() {
    const auto found = engine_processes();
    if (!found) return std::unexpected(found.error());
    return !found->empty();
}

std::expected<EngineLookup, std::string> SystemProcesses::first_engine() {
    const auto found = engine_processes();
    if (!found) return std::unexpected(found.error());
    if (found->empty()) return EngineLookup{EngineLookup::Result::not_listed};
    return EngineLookup{EngineLookup::Result::found, found->front()};
}

std::expected<void, std::string> SystemProcesses::kill(ProcessId pid) {
    const auto killed = platform::kill_process(pid);
    if (!killed) return std::unexpected(killed.error().message());
    return {};
}

}  // namespace quillmar::engine_control
