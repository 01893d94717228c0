// SPDX-License-Identifier: Apache-2.0
#pragma once

// How the Windows back end drives the system's tools: the command lines of
// wmic, tasklist and taskkill and how their runs are read. Pure functions, so
// they are compiled and tested on every platform.

#include <expected>
#include <string>
#include <system_error>
#include <vector>

#include "engine_control/engine_processes.hpp"
#include "platform/process.hpp"

namespace quillmar::engine_control {

struct ToolCommand {
    std::string program;
    std::vector<std::string> arguments;
};

// A finished tool run, or the system's error when the tool could not be run.
using ToolRun = std::expected<platform::CapturedRun, std::error_code>;

// Asks for the process ids of the engine's image.
ToolCommand wmic_command();

// Running means: after the first line (the column header), some line is not
// blank. The output is decoded leniently, as UTF-16 when it starts with the
// UTF-16LE byte-order mark (what wmic writes into a pipe), else as UTF-8; the
// ids are not read. Fails only when wmic could not be run.
[[nodiscard]] std::expected<bool, std::string> engine_listed_by_wmic(const ToolRun& run);

// Lists the processes of the engine's image.
ToolCommand tasklist_command();

// The first engine row among the segments after the first (the output cut
// at every line feed); its second field is the process id. Fails when
// tasklist could not be run or its output is not UTF-8.
[[nodiscard]] std::expected<EngineLookup, std::string> first_engine_in_tasklist(const ToolRun& run);

// Forcibly ends the process.
ToolCommand taskkill_command(ProcessId pid);

// Fails when taskkill could not be run, or ran and reported a failure
// through its exit status.
[[nodiscard]] std::expected<void, std::string> taskkill_outcome(const ToolRun& run);

}  // namespace quillmar::engine_control
