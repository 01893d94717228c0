// SPDX-License-Identifier: Apache-2.0
// The reference engine under a flood of logins with a wrong password, sent
// at once from one address ("flood") and then from as many addresses as
// requests ("spread", which fills the queue of password checks): how long a
// request without credentials waits for its answer meanwhile, against the
// same request on the idle engine, and the engine's peak memory. Then what
// another user (nobody, when this runs as root) can do to the engine's owner:
// fill its memory with unfinished lines, hold its descriptors, spread wrong
// passwords over 60 loopback addresses; and where it listens by default.
// These run against a baseline engine too when one is given, side by side.
// Prints "name value" lines for bench/run.sh.
//   quillmar_engine_flood [--quick] [--baseline <engine program>] [engine program]

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <latch>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine_process.hpp"
#include "file_bytes.hpp"
#include "loopback_client.hpp"
#include "reference_engine/messages.hpp"
#include "temp_home.hpp"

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
            count(answers, testing::exchange_from(host, port, k_wrong_password));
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

// Another user's flood: the flood helper, run through setpriv as nobody when
// this runs as root (else as this user, which the engine counts as its
// owner), in the background. Its figures are read when it ends.
class Attack {
public:
    explicit Attack(std::vector<std::string> arguments) {
        std::filesystem::permissions(m_folder.path(), std::filesystem::perms::all);
        m_ready = (m_folder.path() / "ready").string();
        m_output = (m_folder.path() / "output").string();
        if (arguments.front() == "hold") arguments.push_back(m_ready);
        std::vector<std::string> words;
        if (const passwd* nobody = ::getpwnam("nobody"); ::geteuid() == 0 && nobody != nullptr) {
            words = {"/usr/bin/setpriv", "--reuid=" + std::to_string(nobody->pw_uid),
                     "--regid=" + std::to_string(nobody->pw_gid), "--clear-groups"};
        }
        words.push_back(QUILLMAR_FLOOD_PEER);
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 1, m_output.c_str(),
                                           O_WRONLY | O_CREAT | O_TRUNC, 0666);
        char* envp[] = {nullptr};
        if (::posix_spawn(&m_pid, argv.front(), &actions, nullptr, argv.data(), envp) != 0) {
            std::fprintf(stderr, "cannot start %s\n", argv.front());
            std::exit(1);
        }
        ::posix_spawn_file_actions_destroy(&actions);
    }
    Attack(const Attack&) = delete;
    Attack& operator=(const Attack&) = delete;
    ~Attack() {
        if (m_pid != 0) ::waitpid(m_pid, nullptr, 0);
    }

    // Until a holding flood holds its connections (within a bound).
    bool wait_ready() const {
        for (int wait = 0; wait < 1200; ++wait) {
            if (std::filesystem::exists(m_ready)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // Waits for its end (its own time bounds it) and reads its figures.
    std::map<std::string, long> finish() {
        ::waitpid(std::exchange(m_pid, 0), nullptr, 0);
        std::map<std::string, long> figures;
        std::istringstream lines(testing::read_file_bytes(m_output));
        std::string name;
        for (long value = 0; lines >> name >> value;)
            figures[name] = value;
        return figures;
    }

private:
    testing::TempHome m_folder;
    std::string m_ready, m_output;
    pid_t m_pid = 0;
};

constexpr std::string_view k_correct_login =
    R"({"raw": ["list-owners"], "credentials": ["root", "root-pw"]})";

// 1,500 connections, each with 1,040,000 bytes and no line feed, while wrong
// passwords keep password checks (64 MiB each) in flight.
void memory_attack(const std::string& program, const std::string& label, bool quick) {
    EngineProcess engine(program);
    testing::exchange_line(engine.port(), k_create_superowner);
    const std::string port = std::to_string(engine.port());
    Attack guesses({"guess", port, "10", quick ? "3" : "6", std::string(k_wrong_password)});
    Attack lines({"hold", port, quick ? "300" : "1500", "1040000", "2"});
    const bool held = lines.wait_ready();
    auto figures = lines.finish();
    guesses.finish();
    const bool alive = engine.alive();
    const bool answers =
        alive &&
        testing::exchange_line(engine.port(), k_enable_reports).starts_with(R"({"status":true)");
    const char* n = label.c_str();
    std::printf("%s_memory_peak_kb %ld\n%s_memory_alive %d\n%s_memory_answers %d\n", n,
                alive ? engine.peak_memory_kb() : -1, n, alive ? 1 : 0, n, answers ? 1 : 0);
    std::printf("%s_memory_refused %ld\n%s_memory_held %ld\n%s_memory_ready %d\n", n,
                figures["answered"] + figures["closed"], n, figures["held"], n, held ? 1 : 0);
}

// Under a descriptor limit of 1,024, 1,100 idle connections held by another
// user; the owner's enable-reports meanwhile, against the same on the idle
// engine. The connections are held for 9 s, under the engine's 10 s read
// deadline, as an attacker re-opening them would.
void descriptor_attack(const std::string& program, const std::string& label, bool quick) {
    EngineProcess engine(program, {.descriptors = 1024});
    const std::uint16_t port = engine.port();
    std::vector<double> idle;
    for (int i = 0; i < (quick ? 10 : 50); ++i)
        idle.push_back(timed_request(port));
    Attack idle_connections({"hold", std::to_string(port), "1100", "0", "9"});
    idle_connections.wait_ready();
    const auto start = Clock::now();
    std::vector<double> during;
    while (Clock::now() - start < std::chrono::seconds(7) && during.size() < 200)
        during.push_back(timed_request(port));
    auto figures = idle_connections.finish();
    const char* n = label.c_str();
    std::printf("%s_descriptors_idle_ms %.3f\n%s_descriptors_ms %.3f\n", n, percentile(idle, 0.5),
                n, percentile(during, 0.5));
    std::printf("%s_descriptors_max_ms %.3f\n%s_descriptors_samples %zu\n", n,
                percentile(during, 1), n, during.size());
    std::printf("%s_descriptors_held %ld\n", n, figures["held"]);
}

// Wrong passwords from 60 threads on 60 loopback addresses for 12 s; the
// owner's correct logins meanwhile, in Argon2 checks (a login's time on the
// idle engine).
void alias_attack(const std::string& program, const std::string& label, bool quick) {
    EngineProcess engine(program);
    const std::uint16_t port = engine.port();
    testing::exchange_line(port, k_create_superowner);
    std::vector<double> idle;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        testing::exchange_line(port, k_correct_login);
        idle.push_back(milliseconds(Clock::now() - start));
    }
    const int seconds = quick ? 4 : 12;
    Attack guesses({"guess", std::to_string(port), "60", std::to_string(seconds),
                    std::string(k_wrong_password)});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto end = Clock::now() + std::chrono::seconds(seconds - 2);
    std::vector<double> logins;
    int succeeded = 0;
    while (Clock::now() < end) {
        const auto start = Clock::now();
        const std::string answer = testing::exchange_line(port, k_correct_login);
        logins.push_back(milliseconds(Clock::now() - start));
        if (answer.starts_with(R"({"status":true)")) ++succeeded;
    }
    auto figures = guesses.finish();
    const double check = percentile(idle, 0.5);
    const char* n = label.c_str();
    std::printf("%s_aliases_logins %zu\n%s_aliases_succeeded %d\n", n, logins.size(), n, succeeded);
    std::printf("%s_aliases_check_ms %.1f\n%s_aliases_login_ms %.1f\n%s_aliases_checks %.2f\n", n,
                check, n, percentile(logins, 0.5), n, percentile(logins, 0.5) / check);
    std::printf("%s_aliases_guesses_checked %ld\n%s_aliases_guesses_busy %ld\n", n,
                figures["rejected"], n, figures["busy"]);
}

// The addresses the engine listens on with the default host 0.0.0.0, from
// the kernel's socket tables.
void default_listening(const std::string& program, const std::string& label) {
    EngineProcess engine(program, {.host = "0.0.0.0"});
    char port[8];
    std::snprintf(port, sizeof port, ":%04X", engine.port());
    const std::map<std::string, std::string> known{{"0100007F", "127.0.0.1"},
                                                   {"00000000", "0.0.0.0"},
                                                   {"00000000000000000000000001000000", "::1"},
                                                   {"00000000000000000000000000000000", "::"}};
    std::string listening;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream rows(testing::read_file_bytes(table));
        for (std::string row; std::getline(rows, row);) {
            std::istringstream fields(row);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (state != "0A" || !local.ends_with(port)) continue;
            const std::string address = local.substr(0, local.size() - 5);
            const auto name = known.find(address);
            listening +=
                (listening.empty() ? "" : ",") + (name == known.end() ? address : name->second);
        }
    }
    std::printf("%s_listening %s\n", label.c_str(), listening.c_str());
}

void attacks(const std::string& program, const std::string& label, bool quick) {
    memory_attack(program, label, quick);
    descriptor_attack(program, label, quick);
    alias_attack(program, label, quick);
    default_listening(program, label);
}

int run(bool quick, const std::string& program, const std::string& baseline) {
    std::printf("attacker %s\n", ::geteuid() == 0 ? "nobody" : "self");
    if (!baseline.empty()) attacks(baseline, "before", quick);
    attacks(program, "after", quick);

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
    std::string baseline;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--quick") {
            quick = true;
        } else if (argument == "--baseline" && i + 1 < argc) {
            baseline = argv[++i];
        } else {
            program = argument;
        }
    }
    return quillmar::bench::run(quick, program, baseline);
}
