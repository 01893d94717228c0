// SPDX-License-Identifier: Apache-2.0
#include "cli/run_command.hpp"

#include "cli/parse_command_line.hpp"
#include "cli/subcommands.hpp"

namespace quillmar::cli {

// Finds the command's row by name and runs it: a StatusFunction's integer is the exit status as it
// stands, a RunFunction's bool becomes success or failure, and an unknown name ends with the usage
// status.
int run_command(const Command& command, term::Output& output, Runtime& runtime) {
    const Subcommand* row = find_subcommand(command.name);
    if (row == nullptr) return k_usage_status;
    Context context{output, runtime};
    if (const auto* status_function = std::get_if<StatusFunction>(&row->run)) {
        return (*status_function)(command, context);
    }
    return std::get<RunFunction>(row->run)(command, context) ? k_success_status : k_failure_status;
}

}  // namespace quillmar::cli
