// SPDX-License-Identifier: Apache-2.0
#pragma once

// The JSON line a `--json` run writes alone on standard output (test
// executables only: it reports through GoogleTest).

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "process_runner.hpp"

namespace quillmar::testing {

// The one line the run wrote, read as JSON; a run that wrote anything more,
// or not JSON, fails the test.
inline nlohmann::json json_line(const RunResult& run) {
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_TRUE(run.out.ends_with('\n')) << run.out;
    return nlohmann::json::parse(run.out, nullptr, false);
}

}  // namespace quillmar::testing
