// SPDX-License-Identifier: Apache-2.0
#include "net/exchange_limits.hpp"

namespace quillmar::net {

namespace {

using platform::Variable;

// Seconds beyond this would overflow the clock's arithmetic; no one waits so long.
constexpr std::uint64_t k_longest_timeout = 100ULL * 365 * 24 * 3600;

}  // namespace

// Starts from the defaults and overwrites a limit only when its variable yields a usable number,
// so the two are settled independently.
ExchangeLimits exchange_limits(const external_utils::EnvironmentLookup& environment) {
    ExchangeLimits limits;
    // UINT64_MAX adds no ceiling below the type's own, and a 0 is stored as given, unlike in the
    // timeout.
    if (const auto bytes = external_utils::unsigned_variable(
            environment, Variable::quillmar_max_answer, UINT64_MAX)) {
        limits.max_answer = *bytes;
    }
    // A 0 is dropped here, which leaves the timeout empty, and empty means waiting without a
    // limit.
    if (const auto seconds = external_utils::unsigned_variable(
            environment, Variable::quillmar_timeout, k_longest_timeout);
        seconds && *seconds > 0) {
        limits.timeout = std::chrono::seconds(*seconds);
    }
    return limits;
}

std::string answer_too_long_text(std::uint64_t max_answer) {
    return "The engine's answer exceeded " + std::to_string(max_answer) + " bytes (" +
           std::string(platform::variable_name(Variable::quillmar_max_answer)) +
           "); the connection was closed";
}

std::string timed_out_text(std::chrono::seconds timeout) {
    // count() gives the bare number, so the unit is spelled out: 90s reads "within 90 seconds".
    return "The exchange with the engine did not end within " + std::to_string(timeout.count()) +
           " seconds (" + std::string(platform::variable_name(Variable::quillmar_timeout)) +
           "); the connection was closed";
}

}  // namespace quillmar::net
