// SPDX-License-Identifier: Apache-2.0
// Another user's flood against an engine, for the tests and benchmarks that
// check the engine stays its owner's; they run it as that user (setpriv).
// Every loop is bounded in count and time. Prints "name value" lines.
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
    std::fprintf(stderr, "usage: quillmar_flood_peer hold|guess ...\n");
    return 2;
}
