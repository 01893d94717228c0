// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the open connections may hold together: places (each one a
// descriptor) and the bytes of request lines not yet finished. Both keep a
// reserve that only the engine's own user (and root) may use, so a flood of
// other peers never locks the owner out.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quillmar::reference_engine {

class ConnectionCounts {
public:
    struct Policy {
        std::size_t total = 0;     // every open connection, the reserve included
        std::size_t reserve = 0;   // of the total, only for the owner's connections
        std::size_t per_peer = 0;  // of one peer key, but the owner's
    };

    // One open connection; its place is given back on destruction. The
    // counts must outlive it.
    class Place {
    public:
        Place(ConnectionCounts& counts, std::string key, bool owner)
            : m_counts(&counts), m_key(std::move(key)), m_owner(owner) {}
        Place(Place&& other) noexcept
            : m_counts(std::exchange(other.m_counts, nullptr)),
              m_key(std::move(other.m_key)),
              m_owner(other.m_owner) {}
        Place& operator=(Place&&) = delete;
        ~Place() {
            if (m_counts != nullptr) m_counts->release(m_key, m_owner);
        }

    private:
        ConnectionCounts* m_counts;
        std::string m_key;
        bool m_owner;
    };

    explicit ConnectionCounts(Policy policy) : m_policy(policy) {}

    // A place for one more connection of peer `key`, or nothing when the
    // others' share or the key's is taken; `owner` connections may use the
    // reserve and are not counted per key.
    std::optional<Place> admit(const std::string& key, bool owner);

    const Policy& policy() const { return m_policy; }

private:
    void release(const std::string& key, bool owner);

    const Policy m_policy;
    std::mutex m_mutex;
    std::size_t m_open = 0;
    std::map<std::string, std::size_t> m_per_peer;
};

// The places for connections when the process may hold `descriptors` open
// (nothing: no limit): room is left for the engine's files, the listeners
// and the lookups of who is connecting.
ConnectionCounts::Policy connection_policy(std::optional<std::uint64_t> descriptors);

// Bytes held for unfinished request lines across all connections.
class LineBudget {
public:
    LineBudget(std::size_t total, std::size_t reserve) : m_total(total), m_reserve(reserve) {}

    // The bytes one connection holds; given back on destruction. The budget
    // must outlive it.
    class Share {
    public:
        Share(LineBudget& budget, bool owner) : m_budget(&budget), m_owner(owner) {}
        Share(Share&& other) noexcept
            : m_budget(std::exchange(other.m_budget, nullptr)),
              m_owner(other.m_owner),
              m_bytes(std::exchange(other.m_bytes, 0)) {}
        Share& operator=(Share&&) = delete;
        ~Share() { release(); }

        // Holds `bytes` in all (more or fewer than now); false, holding what
        // it held, when the budget has not that much left for this connection.
        bool resize(std::size_t bytes);
        void release() { resize(0); }

    private:
        LineBudget* m_budget;
        bool m_owner;
        std::size_t m_bytes = 0;
    };

    std::size_t held() const;

private:
    bool take(std::size_t bytes, bool owner);
    void give_back(std::size_t bytes);

    const std::size_t m_total;
    const std::size_t m_reserve;  // of the total, only for the owner's connections
    mutable std::mutex m_mutex;
    std::size_t m_held = 0;
};

}  // namespace quillmar::reference_engine
