// SPDX-License-Identifier: Apache-2.0
#pragma once

// The engine's TCP service: each connection carries one request line and
// gets one answer line, then is closed. Connections are served side by side
// on a small pool of threads; each has a deadline, so a silent client holds
// nothing for long. Requests that need a password hash go to threads of
// their own, so a flood of logins never holds up the others. Open
// connections and the bytes of their unfinished lines are bounded, with a
// reserve for the engine's own user, so no peer can take the engine away
// from its owner.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reference_engine/connection_limits.hpp"
#include "reference_engine/engine.hpp"
#include "reference_engine/peer_throttle.hpp"

namespace quillmar::reference_engine {

struct ServerLimits {
    // A longer request line gets an error answer and the connection is closed.
    std::size_t max_line = std::size_t{1} << 20;
    // From the connection's acceptance to its request line being read.
    std::chrono::milliseconds read_deadline{10000};
    // From the answer on, to write it and let the client read it.
    std::chrono::milliseconds answer_deadline{5000};
    // Threads for password hashes (each hash holds its memory cost while it
    // runs); 0 chooses one fewer than the processors, at least 1, at most 2.
    std::size_t hash_threads = 0;
    // Requests waiting for a hash thread; beyond this, and beyond the peer's
    // share, the answer is that the engine is busy (after the pause of
    // PeerThrottle::busy_delay).
    std::size_t hash_queue = 32;
    // Each peer key's share, and the delays after wrong credentials.
    PeerThrottle::Policy peers{};
    // The bytes of unfinished request lines all connections hold together;
    // a connection that would pass it gets an error answer and is closed.
    // The reserve is for the engine's own user's (and root's) connections.
    std::size_t line_budget = std::size_t{32} << 20;
    std::size_t line_budget_reserve = std::size_t{4} << 20;
    // Open connections; one beyond them is accepted and closed at once.
    ConnectionCounts::Policy connections = connection_policy(std::nullopt);
};

// What the address for every interface (0.0.0.0) is taken to mean: this
// machine's loopback addresses (127.0.0.1 and, where the system has IPv6,
// ::1), or really every interface.
enum class AnyAddress { loopback, everywhere };

class Server {
public:
    // Listens on `host` (an address, or a name looked up) and `port`, with
    // address reuse; 0.0.0.0 as `any` says. The text says why it cannot: a
    // port in use is named as such.
    [[nodiscard]] static std::expected<std::unique_ptr<Server>, std::string> listen(
        std::string_view host, std::uint16_t port, Engine& engine, ServerLimits limits = {},
        AnyAddress any = AnyAddress::loopback);

    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The port actually listened on (useful when 0 was asked for).
    std::uint16_t port() const;

    // The addresses listened on, as text.
    std::vector<std::string> addresses() const;

    // Whether any of them reaches beyond this machine.
    bool beyond_loopback() const;

    // Serves on `threads` threads until `stop`; returns once they have ended.
    void run(std::size_t threads);

    // Makes `run` return; callable from any thread.
    void stop();

private:
    struct State;
    explicit Server(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace quillmar::reference_engine
