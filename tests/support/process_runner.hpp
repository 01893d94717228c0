// SPDX-License-Identifier: Apache-2.0
#pragma once

// Runs a program to its end with a chosen environment and standard input,
// capturing standard output and standard error separately.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillmar::testing {

struct RunResult {
    int exit_status = -1;  // -1 when ended by a signal or killed after the time-out
    std::string out;
    std::string err;
    bool timed_out = false;
};

struct RunOptions {
    // The whole environment of the child; nothing is inherited.
    std::map<std::string, std::string> environment;
    std::string input;
    // For a run that might wait for ever: the child is killed once it has
    // run this long, and the streams are read no further.
    std::optional<std::chrono::milliseconds> timeout{};
};

RunResult run_program(const std::string& program, const std::vector<std::string>& arguments,
                      const RunOptions& options);

// The path of a built program, taken from an environment variable that CTest
// sets (for example QUILLMAR_BIN).
std::string program_path(const char* variable);

}  // namespace quillmar::testing
