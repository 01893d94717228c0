#pragma once

// A plain TCP client on the loopback address for tests that speak to an
// engine byte by byte. Every wait has a generous bound, so a test fails
// instead of hanging.

#include <cstdint>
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

// Connects, sends `line` and a line feed, and returns everything received
// until the other side closes.
std::string exchange_line(std::uint16_t port, std::string_view line);

// Waits, within a generous bound, until something accepts connections on
// `port`; true when it did.
bool wait_until_listening(std::uint16_t port);

}  // namespace quillmar::testing
