// SPDX-License-Identifier: Apache-2.0
// Throughput of the reference engine for one-line exchanges on loopback, each
// on a fresh connection as the front end makes them, and the engine's peak
// memory afterwards. The real quillmar_bin runs as a separate process with a
// HOME and a port of its own.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "answer_fixture.hpp"
#include "engine_process.hpp"
#include "loopback_client.hpp"
#include "net/exchange.hpp"
#include "net/request.hpp"
#include "runtime/runtime.hpp"
#include "term/output.hpp"

namespace quillmar::bench {
namespace {

EngineProcess* g_engine = nullptr;

net::Request request_of(std::vector<std::string> raw, std::vector<std::string> credentials = {}) {
    net::Request request = net::new_request();
    request.list(net::k_raw_key) = std::move(raw);
    request.list(net::k_credentials_key) = std::move(credentials);
    return request;
}

void exchange(benchmark::State& state, const net::Request& request) {
    auto runtime = Runtime::build();
    NullStream out, err;
    term::Output output(out, err, false);
    std::int64_t failed = 0;
    for (auto _ : state) {
        const auto result =
            net::send_request_to("127.0.0.1", g_engine->port(), request, output, runtime->io());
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
    bench::EngineProcess engine(QUILLMAR_ENGINE);
    bench::g_engine = &engine;
    testing::exchange_line(engine.port(),
                           net::request_text(bench::request_of(
                               {"create-superowner", "username", "root", "password", "root-pw"})));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("engine peak memory: %ld kB\n", engine.peak_memory_kb());
}
