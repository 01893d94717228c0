#pragma once

// The engine's TCP service: each connection carries one request line and
// gets one answer line, then is closed. Connections are served side by side
// on a small pool of threads; each has a deadline, so a silent client holds
// nothing for long. Requests that need a password hash go to threads of
// their own, so a flood of logins never holds up the others.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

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
    // share, the answer at once is that the engine is busy.
    std::size_t hash_queue = 32;
    // Each peer address's share, and the delays after wrong credentials.
    PeerThrottle::Policy peers{};
};

class Server {
public:
    // Listens on `host` (an address, or a name looked up) and `port`, with
    // address reuse. The text says why it cannot: a port in use is named as such.
    static std::expected<std::unique_ptr<Server>, std::string> listen(std::string_view host,
                                                                      std::uint16_t port,
                                                                      Engine& engine,
                                                                      ServerLimits limits = {});

    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The port actually listened on (useful when 0 was asked for).
    std::uint16_t port() const;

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
