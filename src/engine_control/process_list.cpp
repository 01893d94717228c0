// SPDX-License-Identifier: Apache-2.0
#include "process_list.hpp"

#include <vector>

#include "platform/process.hpp"

namespace quillmar::engine_control {

namespace {

// Answers the three process questions from the platform's own process list, looking the engine up
// by its bare program name. Both lookups go through listed_engines, which takes a new listing per
// call and keeps nothing, while the kill works on the pid it is handed.
[[nodiscard]] std::expected<std::vector<ProcessId>, std::string> listed_engines() {
    auto found = platform::list_processes_named(std::string(k_engine_program));
    if (!found) return std::unexpected("failed to list processes: " + found.error().message());
    return std::move(*found);
}

}  // namespace

std::expected<bool, std::string> engine_in_process_list() {
    const auto found = listed_engines();
    if (!found) return std::unexpected(found.error());
    return !found->empty();
}

std::expected<EngineLookup, std::string> first_engine_in_process_list() {
    const auto found = listed_engines();
    if (!found) return std::unexpected(found.error());
    // No match is an ordinary answer, not an error, and front() below needs at least one entry.
    if (found->empty()) return EngineLookup{EngineLookup::Result::not_listed};
    return EngineLookup{EngineLookup::Result::found, found->front()};
}

std::expected<void, std::string> kill_listed_process(ProcessId pid) {
    const auto killed = platform::kill_process(pid);
    if (!killed) return std::unexpected(killed.error().message());
    return {};
}

}  // namespace quillmar::engine_control
