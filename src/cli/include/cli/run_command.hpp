// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "cli/command.hpp"
#include "runtime/runtime.hpp"
#include "term/output.hpp"

namespace quillmar::cli {

inline constexpr int k_success_status = 0;
inline constexpr int k_failure_status = 1;
// `status`: no engine process of the caller runs (as service managers' status
// commands say it).
inline constexpr int k_not_running_status = 3;

// Runs the subcommand's row of the table and returns the process's exit
// status: 0 on success, 1 when the subcommand reported a failure, 3 when
// `status` found no engine running, 2 (k_usage_status) for a command the
// table does not know.
[[nodiscard]] int run_command(const Command& command, term::Output& output, Runtime& runtime);

}  // namespace quillmar::cli
