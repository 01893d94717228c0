// The reference engine under a flood of logins with a wrong password, sent
// at once from one address ("flood") and then from as many addresses as
// requests ("spread", which fills the queue of password checks): how long a
// request without credentials waits for its answer meanwhile, against the
// same request on the idle engine, and the engine's peak memory. Prints
// "name value" lines for bench/run.sh.
//   quillmar_engine_flood [--quick] [engine program]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <latch>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine_process.hpp"
#include "loopback_client.hpp"
#include "reference_engine/messages.hpp"

namespace quillmar::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t k_flood = 100;
constexpr std::string_view k_create_superowner =
    R"({"raw": ["create-superowner", "username", "root", "password", "root-pw"], )"
    R"("credentials": []})";
constexpr std::string_view k_wrong_password =
    R"({"raw": ["list-owners"], "credentials": ["root", "wrong"]})";
constexpr std::string_view k_enable_reports = R"({"raw": ["enable-reports"], "credentials": []})";

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The value below which `share` of the values lie (the nearest rank).
double percentile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::ranges::sort(values);
    const auto rank =
        static_cast<std::size_t>(std::lround(share * static_cast<double>(values.size() - 1)));
    return values[rank];
}

// One answered request without credentials; its time in ms.
double timed_request(std::uint16_t port) {
    const auto start = Clock::now();
    const std::string answer = testing::exchange_line(port, k_enable_reports);
    const double taken = milliseconds(Clock::now() - start);
    if (!answer.starts_with(R"({"status":true)")) {
        std::fprintf(stderr, "unexpected answer: %s\n", answer.c_str());
    }
    return taken;
}

struct FloodAnswers {
    std::atomic<int> rejected{0}, busy{0}, other{0};
};

void count(FloodAnswers& answers, const std::string& answer) {
    if (answer.find("Invalid superowner credentials") != std::string::npos) {
        ++answers.rejected;
    } else if (answer.find(reference_engine::messages::k_busy) != std::string::npos) {
        ++answers.busy;
    } else {
        ++answers.other;
    }
}

// Connects from the loopback address 127.0.0.`host` (any 127.x.y.z is this
// machine), sends `line` and returns what comes back until the engine closes.
std::string exchange_from(std::uint8_t host, std::uint16_t port, std::string_view line) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK - 1 + host);
    std::string received;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const std::string request = std::string(line) + "\n";
            if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size())) {
                char buffer[4096];
                for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                    received.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    ::close(fd);
    return received;
}

// One flood of k_flood wrong passwords, all from 127.0.0.1 or each from an
// address of its own; prints its figures under `name`.
void flood(const EngineProcess& engine, bool spread, const std::string& name) {
    const std::uint16_t port = engine.port();
    FloodAnswers answers;
    std::atomic<std::size_t> unanswered{k_flood};
    std::latch ready(k_flood + 1);
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < k_flood; ++i) {
        const auto host = static_cast<std::uint8_t>(spread ? 2 + i : 1);
        senders.emplace_back([&, host] {
            ready.arrive_and_wait();
            count(answers, exchange_from(host, port, k_wrong_password));
            --unanswered;
        });
    }
    ready.arrive_and_wait();
    const auto start = Clock::now();
    // Probes count only while some flood request is still waiting for its answer.
    std::vector<double> during;
    while (unanswered > 0) {
        const double taken = timed_request(port);
        if (unanswered > 0) during.push_back(taken);
    }
    for (auto& thread : senders)
        thread.join();
    const double seconds = milliseconds(Clock::now() - start) / 1000;

    const char* n = name.c_str();
    std::printf("%s_ms %.3f\n", n, percentile(during, 0.5));
    std::printf("%s_p95_ms %.3f\n", n, percentile(during, 0.95));
    std::printf("%s_max_ms %.3f\n", n, percentile(during, 1));
    std::printf("%s_samples %zu\n", n, during.size());
    std::printf("%s_rejected %d\n%s_busy %d\n%s_other %d\n", n, answers.rejected.load(), n,
                answers.busy.load(), n, answers.other.load());
    std::printf("%s_seconds %.2f\n", n, seconds);
    std::printf("%s_peak_kb %ld\n", n, engine.peak_memory_kb());
}

int run(bool quick, const std::string& program) {
    EngineProcess engine(program);
    const std::uint16_t port = engine.port();
    testing::exchange_line(port, k_create_superowner);

    std::vector<double> idle;
    for (int i = 0; i < (quick ? 20 : 300); ++i)
        idle.push_back(timed_request(port));
    const long idle_peak = engine.peak_memory_kb();
    std::printf("idle_ms %.3f\nidle_peak_kb %ld\n", percentile(idle, 0.5), idle_peak);

    flood(engine, false, "flood");
    flood(engine, true, "spread");
    return 0;
}

}  // namespace
}  // namespace quillmar::bench

int main(int argc, char** argv) {
    bool quick = false;
    std::string program = QUILLMAR_ENGINE;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--quick") {
            quick = true;
        } else {
            program = argument;
        }
    }
    return quillmar::bench::run(quick, program);
}
