// Throughput of the reference engine for one-line exchanges on loopback, each
// on a fresh connection as the front end makes them, and the engine's peak
// memory afterwards. The real quillmar_bin runs as a separate process with a
// HOME and a port of its own.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "answer_fixture.hpp"
#include "loopback_client.hpp"
#include "net/exchange.hpp"
#include "net/request.hpp"
#include "quillmar_external_utils/fs_operations.hpp"
#include "runtime/runtime.hpp"
#include "scripted_server.hpp"
#include "temp_home.hpp"
#include "term/output.hpp"

namespace quillmar::bench {
namespace {

// The engine process of this run.
class EngineProcess {
public:
    EngineProcess() {
        external_utils::Configuration configuration;
        configuration.setup = {"127.0.0.1", port};
        const std::string config = (m_home.path() / ".quillmar/settings/config.qlmr").string();
        if (!external_utils::write_to_file(configuration, config, external_utils::BLOCK_SIZE)) {
            std::fprintf(stderr, "cannot write %s\n", config.c_str());
            std::exit(1);
        }
        const std::string program = QUILLMAR_ENGINE;
        const std::string home = "HOME=" + m_home.path().string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        char* envp[] = {const_cast<char*>(home.c_str()), nullptr};
        if (::posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, envp) != 0 ||
            !testing::wait_until_listening(port)) {
            std::fprintf(stderr, "cannot start %s\n", program.c_str());
            std::exit(1);
        }
    }

    ~EngineProcess() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }

    // The process's peak resident memory, as the kernel reports it.
    std::string peak_memory() const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with("VmHWM:")) return line;
        }
        return "VmHWM: unknown";
    }

    const std::uint16_t port = testing::unused_port();

private:
    testing::TempHome m_home;
    pid_t m_pid = 0;
};

EngineProcess* g_engine = nullptr;

net::Request request_of(std::vector<std::string> raw, std::vector<std::string> credentials = {}) {
    net::Request request = net::new_request();
    request.list(net::RAW_KEY) = std::move(raw);
    request.list(net::CREDENTIALS_KEY) = std::move(credentials);
    return request;
}

void exchange(benchmark::State& state, const net::Request& request) {
    auto runtime = Runtime::build();
    NullStream out, err;
    term::Output output(out, err, false);
    std::int64_t failed = 0;
    for (auto _ : state) {
        const auto result =
            net::send_request_to("127.0.0.1", g_engine->port, request, output, runtime->io());
        if (!result) ++failed;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
}

// No work beyond reading the request: an unknown command word.
void unknown_command(benchmark::State& state) { exchange(state, request_of({"no-such-command"})); }
BENCHMARK(unknown_command)->UseRealTime()->Threads(1)->Threads(4);

// A command that reports the recorded settings back.
void enable_reports(benchmark::State& state) { exchange(state, request_of({"enable-reports"})); }
BENCHMARK(enable_reports)->UseRealTime()->Threads(1)->Threads(4);

// A credentialed command: one Argon2id verification per request.
void list_owners(benchmark::State& state) {
    exchange(state, request_of({"list-owners"}, {"root", "root-pw"}));
}
BENCHMARK(list_owners)->UseRealTime()->Unit(benchmark::kMillisecond)->Threads(1)->Threads(4);

}  // namespace
}  // namespace quillmar::bench

int main(int argc, char** argv) {
    using namespace quillmar;
    benchmark::Initialize(&argc, argv);
    bench::EngineProcess engine;
    bench::g_engine = &engine;
    testing::exchange_line(engine.port,
                           net::request_text(bench::request_of(
                               {"create-superowner", "username", "root", "password", "root-pw"})));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("engine peak memory: %s\n", engine.peak_memory().c_str());
}
