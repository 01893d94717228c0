// SPDX-License-Identifier: Apache-2.0
// Another user's flood against an engine, or a listener posing as one, for
// the tests and benchmarks that check the engine and its requests stay their
// owner's; they run it as that user (setpriv). Every loop is bounded in count
// and time. Prints "name value" lines.
//
//   quillmar_flood_peer hold <port> <connections> <bytes> <seconds> <ready file>
//     Opens up to <connections> connections and sends <bytes> bytes without a
//     line feed on each, creates <ready file>, holds them for <seconds>, then
//     tells how they ended: "opened", "answered" (an error answer came),
//     "closed" (closed without one), "held" (still open).
//   quillmar_flood_peer guess <port> <senders> <seconds> <line>
//     <senders> threads, each from an address 127.0.0.2, 127.0.0.3, ... of its
//     own, send <line> over and over for <seconds>: "sent", "rejected"
//     (wrong credentials), "busy", "other".
//   quillmar_flood_peer listen <address> <port> <seconds> <ready file> <received file>
//     Listens on the literal <address> and <port>, creates <ready file>, and
//     takes one connection within <seconds>: whatever it sends before its
//     first line feed or its close goes to <received file>, and a line gets a
//     successful answer. "accepted" (0 or 1), "received" (bytes).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "loopback_client.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t k_most_connections = 20000;
constexpr std::size_t k_most_senders = 250;
constexpr int k_longest_seconds = 60;

// A send the engine never takes ends after a bound.
int connect_bounded(std::uint16_t port) {
    const int fd = quillmar::testing::connect_loopback(port);
    const timeval bound{10, 0};
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    return fd;
}

void send_all(int fd, std::size_t bytes) {
    static const std::string chunk(64 * 1024, 'x');
    while (bytes > 0) {
        const ssize_t n = ::send(fd, chunk.data(), std::min(bytes, chunk.size()), MSG_NOSIGNAL);
        if (n <= 0) return;
        bytes -= static_cast<std::size_t>(n);
    }
}

int hold(std::uint16_t port, std::size_t connections, std::size_t bytes, int seconds,
         const std::string& ready) {
    std::vector<int> fds;
    for (std::size_t i = 0; i < connections; ++i) {
        const int fd = connect_bounded(port);
        if (fd < 0) continue;
        fds.push_back(fd);
        if (bytes > 0) send_all(fd, bytes);
    }
    std::ofstream(ready) << fds.size() << '\n';
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    int answered = 0, closed = 0, held = 0;
    for (const int fd : fds) {
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0 && std::string_view(buffer, static_cast<std::size_t>(n))
                         .starts_with(R"({"status":false)")) {
            ++answered;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            ++held;
        } else {
            ++closed;
        }
        ::close(fd);
    }
    std::printf("opened %zu\nanswered %d\nclosed %d\nheld %d\n", fds.size(), answered, closed,
                held);
    return 0;
}

int guess(std::uint16_t port, std::size_t senders, int seconds, const std::string& line) {
    std::atomic<int> sent{0}, rejected{0}, busy{0}, other{0};
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < senders; ++i) {
        threads.emplace_back([&, host = static_cast<std::uint8_t>(2 + i)] {
            while (Clock::now() < end) {
                const std::string answer = quillmar::testing::exchange_from(host, port, line);
                ++sent;
                if (answer.find("credentials") != std::string::npos) {
                    ++rejected;
                } else if (answer.find("busy") != std::string::npos) {
                    ++busy;
                } else {
                    ++other;
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    std::printf("sent %d\nrejected %d\nbusy %d\nother %d\n", sent.load(), rejected.load(),
                busy.load(), other.load());
    return 0;
}

// A listening socket on the literal address, or -1.
int listen_on(const std::string& address, std::uint16_t port) {
    sockaddr_storage storage{};
    socklen_t size = 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        size = sizeof *v4;
    } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        size = sizeof *v6;
    } else {
        return -1;
    }
    const int fd = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool readable_within(int fd, int milliseconds) {
    pollfd wanted{fd, POLLIN, 0};
    return ::poll(&wanted, 1, milliseconds) == 1;
}

int listen_once(const std::string& address, std::uint16_t port, int seconds,
                const std::string& ready, const std::string& received_file) {
    const int listener = listen_on(address, port);
    if (listener < 0) {
        std::perror("listen");
        return 1;
    }
    std::ofstream(ready) << "listening\n";
    std::string received;
    int accepted = 0;
    if (readable_within(listener, seconds * 1000)) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd >= 0) {
            accepted = 1;
            char buffer[4096];
            while (received.find('\n') == std::string::npos && readable_within(fd, 5000)) {
                const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                received.append(buffer, static_cast<std::size_t>(n));
            }
            if (received.find('\n') != std::string::npos) {
                constexpr std::string_view k_answer = "{\"status\":true}\n";
                ::send(fd, k_answer.data(), k_answer.size(), MSG_NOSIGNAL);
            }
            ::close(fd);
        }
    }
    ::close(listener);
    std::ofstream(received_file, std::ios::binary) << received;
    std::printf("accepted %d\nreceived %zu\n", accepted, received.size());
    return 0;
}

std::size_t number(const char* text, std::size_t most) {
    return std::min<std::size_t>(std::strtoull(text, nullptr, 10), most);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 6 && args[0] == "hold") {
        return hold(static_cast<std::uint16_t>(number(argv[2], 65535)),
                    number(argv[3], k_most_connections), number(argv[4], std::size_t{1} << 24),
                    static_cast<int>(number(argv[5], k_longest_seconds)), argv[6]);
    }
    if (args.size() == 5 && args[0] == "guess") {
        return guess(static_cast<std::uint16_t>(number(argv[2], 65535)),
                     number(argv[3], k_most_senders),
                     static_cast<int>(number(argv[4], k_longest_seconds)), argv[5]);
    }
    if (args.size() == 6 && args[0] == "listen") {
        return listen_once(argv[2], static_cast<std::uint16_t>(number(argv[3], 65535)),
                           static_cast<int>(number(argv[4], k_longest_seconds)), argv[5], argv[6]);
    }
    std::fprintf(stderr, "usage: quillmar_flood_peer hold|guess|listen ...\n");
    return 2;
}
