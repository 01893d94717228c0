// SPDX-License-Identifier: Apache-2.0
#pragma once

// Worker and permit counts, and how the environment variables are read.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/environment_variables.hpp"

namespace quillmar::external_utils {

inline constexpr std::uint64_t WORKERS_PER_CPU = 2;
inline constexpr std::uint64_t PERMITS_PER_WORKER = 200;

// Looks up an environment variable of the table; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(platform::Variable)>;

// The process's own environment.
const EnvironmentLookup& process_environment();

// A numeric variable: an optional "+" then digits, at most `max`. Anything
// else (unset, empty, signs, blanks, overflow) is nothing, silently.
std::optional<std::uint64_t> unsigned_variable(const EnvironmentLookup& environment,
                                               platform::Variable variable, std::uint64_t max);

// A text variable taken whole, when it is valid UTF-8.
std::optional<std::string> text_variable(const EnvironmentLookup& environment,
                                         platform::Variable variable);

// share(N, f): N in single precision times f, rounded to the nearest integer
// with halves away from zero, converted with saturation. For large counts it
// differs from exact arithmetic; that difference is part of the rule.
std::uint64_t share(std::uint64_t count, float fraction);

// QUILLMAR_WORKERS, else WORKERS_PER_CPU times the logical processors.
std::uint64_t worker_count();
std::uint64_t worker_count(const EnvironmentLookup& environment, std::uint64_t processors);

// QUILLMAR_PERMITS, else PERMITS_PER_WORKER times the worker count (wrapping).
// The first form reads the process's values once and keeps the result.
std::uint64_t total_permits();
std::uint64_t total_permits(const EnvironmentLookup& environment, std::uint64_t processors);

// 70 % of `permits` spread over the enabled server slots (the first three
// flags; fewer than three flags enable all three).
std::array<std::uint64_t, 3> distribute_server_permits(std::span<const bool> server_flags,
                                                       std::uint64_t permits);

}  // namespace quillmar::external_utils
