// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/functions.hpp"

#include <cmath>
#include <limits>

#include "platform/files.hpp"
#include "platform/platform.hpp"
#include "text/integer.hpp"
#include "text/unicode.hpp"

namespace quillmar::external_utils {

namespace {

// Slot shares for the enabled-slot patterns, indexed by slot 0 as bit 2,
// slot 1 as bit 1, slot 2 as bit 0; a disabled slot's share of 0 is 0.
constexpr std::array<std::array<float, 3>, 8> k_slot_fractions{{
    {0.0f, 0.0f, 0.0f},    // off off off
    {0.0f, 0.0f, 0.7f},    // off off on
    {0.0f, 0.7f, 0.0f},    // off on  off
    {0.0f, 0.25f, 0.45f},  // off on  on
    {0.7f, 0.0f, 0.0f},    // on  off off
    {0.45f, 0.0f, 0.25f},  // on  off on
    {0.5f, 0.2f, 0.0f},    // on  on  off
    {0.35f, 0.1f, 0.25f},  // on  on  on
}};

}  // namespace

const EnvironmentLookup& process_environment() {
    static const EnvironmentLookup lookup = [](platform::Variable variable) {
        return platform::environment_variable(variable);
    };
    return lookup;
}

std::optional<std::uint64_t> unsigned_variable(const EnvironmentLookup& environment,
                                               platform::Variable variable, std::uint64_t max) {
    const auto value = environment(variable);
    if (!value) return std::nullopt;
    const auto number = text::parse_unsigned(*value, max);
    if (!number) return std::nullopt;
    return *number;
}

std::optional<std::string> text_variable(const EnvironmentLookup& environment,
                                         platform::Variable variable) {
    auto value = environment(variable);
    if (!value || !text::is_valid_utf8(*value)) return std::nullopt;
    return value;
}

std::uint64_t share(std::uint64_t count, float fraction) {
    const float product = static_cast<float>(count) * fraction;
    const float rounded = std::round(product);  // halves away from zero
    if (!(rounded > 0.0f)) return 0;            // negative or not a number
    // 2^64 is exactly representable; anything at or above it saturates.
    if (rounded >= 18446744073709551616.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(rounded);
}

std::uint64_t worker_count(const EnvironmentLookup& environment, std::uint64_t processors) {
    return unsigned_variable(environment, platform::Variable::quillmar_workers, UINT64_MAX)
        .value_or(WORKERS_PER_CPU * processors);
}

std::uint64_t worker_count() {
    return worker_count(process_environment(), platform::logical_processor_count());
}

std::uint64_t total_permits(const EnvironmentLookup& environment, std::uint64_t processors) {
    if (const auto permits =
            unsigned_variable(environment, platform::Variable::quillmar_permits, UINT64_MAX)) {
        return *permits;
    }
    return PERMITS_PER_WORKER * worker_count(environment, processors);  // wraps, as unsigned does
}

std::uint64_t total_permits() {
    static const std::uint64_t permits =
        total_permits(process_environment(), platform::logical_processor_count());
    return permits;
}

std::array<std::uint64_t, 3> distribute_server_permits(std::span<const bool> server_flags,
                                                       std::uint64_t permits) {
    std::size_t pattern = 7;
    if (server_flags.size() >= 3) {
        pattern =
            (server_flags[0] ? 4u : 0u) | (server_flags[1] ? 2u : 0u) | (server_flags[2] ? 1u : 0u);
    }
    std::array<std::uint64_t, 3> slots{};
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        slots[slot] = share(permits, k_slot_fractions[pattern][slot]);
    }
    return slots;
}

}  // namespace quillmar::external_utils
