// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/peer_throttle.hpp"

#include <algorithm>

namespace quillmar::reference_engine {

// Takes one of the key's places, or returns nothing when all are in use: with a limit of 2, a
// third request is refused until `release` has run for one of the others.
std::optional<PeerThrottle::Admission> PeerThrottle::admit(const std::string& key) {
    const std::lock_guard lock(m_mutex);
    std::size_t& count = m_in_progress[key];
    if (count >= m_policy.in_progress_limit) return std::nullopt;
    ++count;
    return Admission(*this, key);
}

void PeerThrottle::release(const std::string& key) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_in_progress.find(key);
    // Entries are erased at zero, so the map does not grow with every key ever seen.
    if (found != m_in_progress.end() && --found->second == 0) m_in_progress.erase(found);
}

void PeerThrottle::record_success(const std::string& key) {
    const std::lock_guard lock(m_mutex);
    m_failures.erase(key);
}

std::chrono::milliseconds PeerThrottle::record_failure(const std::string& key,
                                                       Clock::time_point now) {
    const std::lock_guard lock(m_mutex);
    auto found = m_failures.find(key);
    if (found == m_failures.end()) {
        // Room is made before the insertion, and only for a new key, so a known one never pushes
        // another out.
        make_room(now);
        found = m_failures.emplace(key, Failures{}).first;
    } else if (now - found->second.last > m_policy.memory) {
        // The failure being recorded is added below, so a peer returning after a long quiet starts
        // again at 1.
        found->second.count = 0;
    }
    Failures& failures = found->second;
    failures.last = now;
    // Capped where the delay stops growing: `free_failures` + 32 gives 31 doublings, the most
    // `delay_after` uses.
    failures.count = std::min(failures.count + 1, m_policy.free_failures + 32);
    return delay_after(failures.count);
}

// Only reads the failures; being busy does not count as one. The result is at least `first_delay`,
// even for a key with no failures.
std::chrono::milliseconds PeerThrottle::busy_delay(const std::string& key, Clock::time_point now) {
    const std::lock_guard lock(m_mutex);
    const auto found = m_failures.find(key);
    if (found == m_failures.end() || now - found->second.last > m_policy.memory) {
        return m_policy.first_delay;
    }
    return std::max(delay_after(found->second.count), m_policy.first_delay);
}

// With 3 free failures and a first delay of 500 ms, the fourth failure gives 500 ms, the fifth
// 1000 and the sixth 2000, up to `longest_delay`.
std::chrono::milliseconds PeerThrottle::delay_after(unsigned failures) const {
    if (failures <= m_policy.free_failures) return {};
    const unsigned doublings = std::min(failures - m_policy.free_failures - 1, 31u);
    const auto delay = m_policy.first_delay * (std::int64_t{1} << doublings);
    return std::min<std::chrono::milliseconds>(delay, m_policy.longest_delay);
}

// Forgets keys whose failures are old, and the stalest one when all
// are recent.
void PeerThrottle::make_room(Clock::time_point now) {
    // Runs under the lock `record_failure` already holds, so it must not take `m_mutex` itself.
    if (m_failures.size() < m_policy.keys_remembered) return;
    std::erase_if(m_failures,
                  [&](const auto& entry) { return now - entry.second.last > m_policy.memory; });
    if (m_failures.size() < m_policy.keys_remembered) return;
    m_failures.erase(std::ranges::min_element(m_failures, {},
                                              [](const auto& entry) { return entry.second.last; }));
}

}  // namespace quillmar::reference_engine
