// SPDX-License-Identifier: Apache-2.0
#pragma once

// Per peer key (see peer_key.hpp): how many of its requests are being worked
// on, and how often its credentials were wrong lately. One peer cannot take
// all the hashing, and a guesser's answers come ever more slowly.

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace quillmar::reference_engine {

class PeerThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Policy {
        // Requests of one key from admission until their answer is sent.
        std::size_t in_progress_limit = 4;
        // Wrong credentials answered without delay.
        unsigned free_failures = 3;
        // The delay after the next failure; it doubles with each further one.
        std::chrono::milliseconds first_delay{250};
        std::chrono::milliseconds longest_delay{8000};
        // A key without a failure for this long starts afresh.
        std::chrono::minutes memory{15};
        // Keys whose failures are remembered; the stalest is forgotten.
        std::size_t keys_remembered = 4096;
    };

    // One admitted request; its place is given back on destruction.
    class Admission {
    public:
        Admission(PeerThrottle& throttle, std::string key)
            : m_throttle(&throttle), m_key(std::move(key)) {}
        Admission(Admission&& other) noexcept
            : m_throttle(std::exchange(other.m_throttle, nullptr)), m_key(std::move(other.m_key)) {}
        Admission& operator=(Admission&&) = delete;
        ~Admission() {
            if (m_throttle != nullptr) m_throttle->release(m_key);
        }

        const std::string& key() const { return m_key; }

    private:
        PeerThrottle* m_throttle;
        std::string m_key;
    };

    explicit PeerThrottle(Policy policy) : m_policy(policy) {}
    PeerThrottle() : PeerThrottle(Policy{}) {}

    // A place for one more request of `key`; nothing when it has
    // `in_progress_limit` already. The throttle must outlive the admission.
    std::optional<Admission> admit(const std::string& key);

    // Records wrong credentials from `key`; returns how long their
    // answer is held back (nothing for the first `free_failures`).
    std::chrono::milliseconds record_failure(const std::string& key, Clock::time_point now);

    // How long the answer that `key` must wait (it has its share in progress)
    // is held back: as long as its latest wrong credentials were, and never
    // less than the first delay, so that a flood waits instead of spinning.
    std::chrono::milliseconds busy_delay(const std::string& key, Clock::time_point now);

    // Right credentials: the key's failures are forgotten.
    void record_success(const std::string& key);

private:
    struct Failures {
        unsigned count = 0;
        Clock::time_point last{};
    };

    void release(const std::string& key);
    std::chrono::milliseconds delay_after(unsigned failures) const;
    void make_room(Clock::time_point now);

    const Policy m_policy;
    std::mutex m_mutex;
    std::map<std::string, std::size_t> m_in_progress;
    std::map<std::string, Failures> m_failures;
};

}  // namespace quillmar::reference_engine
