// SPDX-License-Identifier: Apache-2.0
#include "loopback_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace quillmar::testing {

namespace {

constexpr std::chrono::seconds k_bound{20};

// Everything `fd` receives until the other side closes or the bound passes.
std::string read_until_closed(int fd) {
    std::string received;
    const auto deadline = std::chrono::steady_clock::now() + k_bound;
    char buffer[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return received;
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) return received;
        received.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

int connect_loopback(std::uint16_t port, std::uint8_t host) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + host);
    if (host != 1 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

LoopbackClient::LoopbackClient(std::uint16_t port) : m_fd(connect_loopback(port)) {
    if (m_fd < 0) throw std::runtime_error("cannot connect to port " + std::to_string(port));
}

LoopbackClient::~LoopbackClient() { ::close(m_fd); }

bool LoopbackClient::send(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string LoopbackClient::read_to_end() { return read_until_closed(m_fd); }

std::string exchange_line(std::uint16_t port, std::string_view line) {
    LoopbackClient client(port);
    client.send(std::string(line) + '\n');
    return client.read_to_end();
}

std::string exchange_from(std::uint8_t host, std::uint16_t port, std::string_view line) {
    const int fd = connect_loopback(port, host);
    if (fd < 0) return {};
    const std::string request = std::string(line) + '\n';
    std::string received;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
        static_cast<ssize_t>(request.size())) {
        received = read_until_closed(fd);
    }
    ::close(fd);
    return received;
}

bool wait_until_listening(std::uint16_t port) {
    const auto deadline = std::chrono::steady_clock::now() + k_bound;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = connect_loopback(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

LoopbackListener listen_on_loopback(int backlog) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot listen on a loopback port");
    }
    return {fd, ntohs(address.sin_port)};
}

SilentListener::SilentListener() {
    const LoopbackListener listener = listen_on_loopback(8);
    m_fd = listener.fd;
    m_port = listener.port;
}

SilentListener::~SilentListener() { ::close(m_fd); }

std::optional<std::string> SilentListener::accept_and_read_to_end() {
    pollfd waiting{m_fd, POLLIN, 0};
    if (::poll(&waiting, 1, 0) <= 0) return std::nullopt;
    const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return std::nullopt;
    std::string received = read_until_closed(client);
    ::close(client);
    return received;
}

}  // namespace quillmar::testing
