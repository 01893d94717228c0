// SPDX-License-Identifier: Apache-2.0
#pragma once

// The engine's processes as the platform lists them by name: the whole back
// end on POSIX, and on Windows what stands in where the tools are missing.

#include <expected>
#include <string>

#include "engine_control/engine_processes.hpp"

namespace quillmar::engine_control {

[[nodiscard]] std::expected<bool, std::string> engine_in_process_list();
// The first listed: the lowest id on POSIX, snapshot order on Windows.
[[nodiscard]] std::expected<EngineLookup, std::string> first_engine_in_process_list();
[[nodiscard]] std::expected<void, std::string> kill_listed_process(ProcessId pid);

}  // namespace quillmar::engine_control
