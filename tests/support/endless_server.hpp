// SPDX-License-Identifier: Apache-2.0
#pragma once

// A broken engine on a free loopback port: after each connection's request
// line it writes bytes without a line feed until the client stops taking
// them (or `limit` bytes went out, so a test never streams for ever).

#include <atomic>
#include <cstdint>
#include <thread>

namespace quillmar::testing {

class EndlessServer {
public:
    explicit EndlessServer(std::uint64_t limit);
    ~EndlessServer();
    EndlessServer(const EndlessServer&) = delete;
    EndlessServer& operator=(const EndlessServer&) = delete;

    std::uint16_t port() const { return m_port; }

    // Waits, within a generous bound, until a connection has ended; the
    // bytes written to it.
    std::uint64_t wait_for_connection_end() const;

private:
    void serve();

    int m_listener = -1;
    std::uint16_t m_port = 0;
    std::uint64_t m_limit;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_ended{false};
    std::atomic<std::uint64_t> m_sent{0};
    std::thread m_thread;
};

}  // namespace quillmar::testing
