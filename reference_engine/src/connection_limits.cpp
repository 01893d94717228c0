// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/connection_limits.hpp"

#include <algorithm>

namespace quillmar::reference_engine {

namespace {

// Descriptors kept for everything but connections: the standard streams, the
// listeners, the I/O poller and its wake-ups, the state, configuration and
// log files, one lookup socket per network thread.
constexpr std::uint64_t k_descriptors_kept = 64;
// Past this, more connections would cost memory without serving anyone better.
constexpr std::uint64_t k_most_connections = 16384;
constexpr std::size_t k_owner_reserve = 16;
constexpr std::size_t k_fewest_connections = 8;

}  // namespace

std::optional<ConnectionCounts::Place> ConnectionCounts::admit(const std::string& key, bool owner) {
    const std::lock_guard lock(m_mutex);
    if (owner) {
        if (m_open >= m_policy.total) return std::nullopt;
        ++m_open;
        return Place(*this, key, owner);
    }
    // Others never take the reserve: it stays free for the owner.
    if (m_open >= m_policy.total - m_policy.reserve) return std::nullopt;
    std::size_t& mine = m_per_peer[key];
    if (mine >= m_policy.per_peer) {
        if (mine == 0) m_per_peer.erase(key);
        return std::nullopt;
    }
    ++mine;
    ++m_open;
    return Place(*this, key, owner);
}

void ConnectionCounts::release(const std::string& key, bool owner) {
    const std::lock_guard lock(m_mutex);
    --m_open;
    if (owner) return;
    const auto found = m_per_peer.find(key);
    if (found != m_per_peer.end() && --found->second == 0) m_per_peer.erase(found);
}

ConnectionCounts::Policy connection_policy(std::optional<std::uint64_t> descriptors) {
    const std::uint64_t room = descriptors
                                   ? std::max(*descriptors, k_descriptors_kept) - k_descriptors_kept
                                   : k_most_connections;
    const auto total = static_cast<std::size_t>(
        std::clamp<std::uint64_t>(room, k_fewest_connections, k_most_connections));
    const std::size_t reserve = std::min(k_owner_reserve, total / 4);
    return {total, reserve, std::max<std::size_t>((total - reserve) / 4, 1)};
}

bool LineBudget::Share::resize(std::size_t bytes) {
    if (bytes > m_bytes) {
        if (!m_budget->take(bytes - m_bytes, m_owner)) return false;
    } else if (bytes < m_bytes) {
        m_budget->give_back(m_bytes - bytes);
    }
    m_bytes = bytes;
    return true;
}

bool LineBudget::take(std::size_t bytes, bool owner) {
    const std::lock_guard lock(m_mutex);
    const std::size_t limit = owner ? m_total : m_total - m_reserve;
    if (bytes > limit || m_held > limit - bytes) return false;
    m_held += bytes;
    return true;
}

void LineBudget::give_back(std::size_t bytes) {
    const std::lock_guard lock(m_mutex);
    m_held -= bytes;
}

std::size_t LineBudget::held() const {
    const std::lock_guard lock(m_mutex);
    return m_held;
}

}  // namespace quillmar::reference_engine
