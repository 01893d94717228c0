// SPDX-License-Identifier: Apache-2.0
#include "endless_server.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "loopback_client.hpp"

namespace quillmar::testing {

namespace {

constexpr std::size_t k_chunk = 64 * 1024;
constexpr int k_poll_ms = 50;
// Shared by the wait for a request line and the wait for a connection's end.
constexpr auto k_generous_bound = std::chrono::seconds(30);

// Reads up to and including the first line feed (within the bound).
void read_request_line(int fd) {
    const auto until = std::chrono::steady_clock::now() + k_generous_bound;
    char byte = 0;
    while (std::chrono::steady_clock::now() < until) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, k_poll_ms) <= 0) continue;
        // Reading single bytes leaves anything after the line feed unread; a closed or failed
        // connection also ends the wait.
        if (::recv(fd, &byte, 1, 0) != 1 || byte == '\n') return;
    }
}

}  // namespace

EndlessServer::EndlessServer(std::uint64_t limit) : m_limit(limit) {
    const LoopbackListener listener = listen_on_loopback(4);
    m_listener = listener.fd;
    m_port = listener.port;
    // Started last, because serve() reads m_listener at once.
    m_thread = std::thread([this] { serve(); });
}

EndlessServer::~EndlessServer() {
    m_stop = true;
    // Joining before the close keeps serve() from polling a closed descriptor.
    m_thread.join();
    ::close(m_listener);
}

void EndlessServer::serve() {
    const std::string chunk(k_chunk, 'x');
    while (!m_stop) {
        pollfd ready{m_listener, POLLIN, 0};
        if (::poll(&ready, 1, k_poll_ms) <= 0) continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        read_request_line(fd);
        std::uint64_t sent = 0;
        // The limit is checked between sends, so the total can pass it: with 100000 and full
        // writes, two chunks give 131072.
        while (!m_stop && sent < m_limit) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
            // that would end the test process.
            const ssize_t written = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
            if (written <= 0) break;  // the client closed
            sent += static_cast<std::uint64_t>(written);
        }
        ::close(fd);
        // Stored before m_ended, so a waiter that sees the flag reads this connection's count.
        m_sent = sent;
        m_ended = true;
    }
}

std::uint64_t EndlessServer::wait_for_connection_end() const {
    const auto until = std::chrono::steady_clock::now() + k_generous_bound;
    while (!m_ended && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Still 0 if the bound passed before any connection ended.
    return m_sent;
}

}  // namespace quillmar::testing
