// SPDX-License-Identifier: Apache-2.0
#pragma once

// How long an exchange with the engine may take and how long its answer may
// be, so that a stuck or broken engine cannot hold a script or fill memory.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quillmar_external_utils/functions.hpp"

namespace quillmar::net {

inline constexpr std::uint64_t k_default_max_answer = 256ULL * 1024 * 1024;

struct ExchangeLimits {
    std::uint64_t max_answer = k_default_max_answer;  // bytes before the line feed
    std::optional<std::chrono::seconds> timeout;      // connect and exchange; none: wait
};

// QUILLMAR_MAX_ANSWER (bytes) and QUILLMAR_TIMEOUT (seconds, at least 1).
// A variable that is unset or not such a number leaves its default.
ExchangeLimits exchange_limits(const external_utils::EnvironmentLookup& environment);

// The error lines of an exchange ended by a limit.
std::string answer_too_long_text(std::uint64_t max_answer);
std::string timed_out_text(std::chrono::seconds timeout);

}  // namespace quillmar::net
