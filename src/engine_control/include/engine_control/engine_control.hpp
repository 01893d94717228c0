// SPDX-License-Identifier: Apache-2.0
#pragma once

// Starting and stopping the engine process, reported by one styled line per
// outcome. Used by `hunt` and `home`, the engine-request subcommands and the
// console.

#include <chrono>

#include "engine_control/engine_processes.hpp"
#include "term/output.hpp"

namespace quillmar::engine_control {

// Time a fresh engine is given before its survival is checked.
inline constexpr std::chrono::milliseconds k_engine_start_pause{500};
// How long stopping waits for the killed engine to be gone.
inline constexpr std::chrono::seconds k_engine_stop_limit{5};

enum class [[nodiscard]] StartOutcome { running, started, not_started, failed };
enum class [[nodiscard]] StopOutcome { stopped, not_running, failed };

// Whether the outcome is reported as a failure (exit status 1 for `hunt` and
// `home`).
bool is_failure(StartOutcome outcome);
bool is_failure(StopOutcome outcome);

// Said when the engine was started but did not stay up.
inline constexpr std::string_view k_has_not_started_text = "Engine has not started";

// After a failed start, on a terminal, when the program is not on PATH: the
// program's name between backquotes, then this.
inline constexpr std::string_view k_not_on_path_text = " was not found on PATH";

// Leaves an engine running: reports one that already runs, or starts one and
// reports whether it is still alive after k_engine_start_pause. A start that
// fails is reported at once, without the pause (on a terminal with
// a line saying the program is not on PATH when that is why).
StartOutcome start_engine(term::Output& output, EngineProcesses& processes);
StartOutcome start_engine(term::Output& output);  // on this system

// Kills the first engine process only and returns once it is gone (or after
// k_engine_stop_limit, reported as a failure), so a start right after it
// brings up a fresh engine.
StopOutcome stop_engine(term::Output& output, EngineProcesses& processes);
StopOutcome stop_engine(term::Output& output);  // on this system

}  // namespace quillmar::engine_control
