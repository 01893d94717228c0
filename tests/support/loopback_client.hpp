// SPDX-License-Identifier: Apache-2.0
#pragma once

// A plain TCP client on the loopback address for tests that speak to an
// engine byte by byte. Every wait has a generous bound, so a test fails
// instead of hanging.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmar::testing {

class LoopbackClient {
public:
    // Connects to 127.0.0.1:`port`; throws when that fails.
    explicit LoopbackClient(std::uint16_t port);
    ~LoopbackClient();
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    // Sends all of `bytes`; false when the other side stopped taking them.
    bool send(std::string_view bytes);

    // Everything received until the other side closes (or the bound passes).
    std::string read_to_end();

private:
    int m_fd = -1;
};

// A blocking TCP socket connected from 127.0.0.`host` to 127.0.0.1:`port`,
// or -1; the caller closes it.
int connect_loopback(std::uint16_t port, std::uint8_t host = 1);

// Connects, sends `line` and a line feed, and returns everything received
// until the other side closes.
std::string exchange_line(std::uint16_t port, std::string_view line);

// The same from the loopback address 127.0.0.`host` (any 127.x.y.z is this
// machine), so that one process can pass for many peer addresses; empty when
// it cannot connect.
std::string exchange_from(std::uint8_t host, std::uint16_t port, std::string_view line);

// A listening socket on a free port of 127.0.0.1; the caller closes it.
// Throws when none can be had.
struct LoopbackListener {
    int fd = -1;
    std::uint16_t port = 0;
};
LoopbackListener listen_on_loopback(int backlog);

// Waits, within a generous bound, until something accepts connections on
// `port`; true when it did.
bool wait_until_listening(std::uint16_t port);

// Listens on a free loopback port and accepts nothing until asked: a client
// connects, writes its request and waits for an answer that never comes.
class SilentListener {
public:
    SilentListener();  // throws when no port can be had
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    std::uint16_t port() const { return m_port; }

    // Accepts the oldest waiting connection and returns what it received
    // until the client closed it (or the bound passed); nothing when no
    // client had connected.
    std::optional<std::string> accept_and_read_to_end();

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};

}  // namespace quillmar::testing
