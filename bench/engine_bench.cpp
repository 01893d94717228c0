// The cost of the check every start_engine makes first: is an engine process
// running? On POSIX it reads the name of every process in the table.

#include <benchmark/benchmark.h>

#include "engine/system_processes.hpp"

namespace quillmar::bench {
namespace {

void engine_running_check(benchmark::State& state) {
    engine::SystemProcesses processes;
    for (auto _ : state) {
        auto running = processes.engine_running();
        benchmark::DoNotOptimize(running);
    }
}
BENCHMARK(engine_running_check)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillmar::bench

BENCHMARK_MAIN();
