// SPDX-License-Identifier: Apache-2.0
// The cost of the check every start_engine makes first: is an engine process
// running? On POSIX it reads the name of every process in the table, so it
// runs here among a crowd of other processes (1,000 by default; the first
// argument changes it), against the least any such check must do: list the
// process table and read each name once.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine_control/system_processes.hpp"

namespace quillmar::bench {
namespace {

// Sleeping children of this process, killed and reaped on destruction.
class ProcessCrowd {
public:
    explicit ProcessCrowd(int size) {
        for (int i = 0; i < size; ++i) {
            const pid_t child = ::fork();
            if (child == 0) {
                for (;;)
                    ::pause();
            }
            if (child > 0) m_children.push_back(child);
        }
    }
    ~ProcessCrowd() {
        for (const pid_t child : m_children)
            ::kill(child, SIGKILL);
        for (const pid_t child : m_children)
            ::waitpid(child, nullptr, 0);
    }
    ProcessCrowd(const ProcessCrowd&) = delete;
    ProcessCrowd& operator=(const ProcessCrowd&) = delete;

    std::size_t size() const { return m_children.size(); }

private:
    std::vector<pid_t> m_children;
};

std::size_t process_count() {
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) ++count;
    }
    return count;
}

void engine_running_check(benchmark::State& state) {
    engine_control::SystemProcesses processes;
    for (auto _ : state) {
        auto running = processes.engine_running();
        benchmark::DoNotOptimize(running);
    }
    state.counters["processes"] = static_cast<double>(process_count());
}
BENCHMARK(engine_running_check)->Unit(benchmark::kMicrosecond);

// The baseline: every /proc/PID/comm opened, read and closed, nothing kept.
std::size_t read_every_name() {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return 0;
    std::size_t read = 0;
    char name[64];
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        char path[sizeof entry->d_name + 16];
        std::snprintf(path, sizeof path, "/proc/%s/comm", entry->d_name);
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::read(fd, name, sizeof name) > 0) ++read;
        ::close(fd);
    }
    ::closedir(proc);
    return read;
}

void bare_name_scan(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(read_every_name());
}
BENCHMARK(bare_name_scan)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace quillmar::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const int crowd_size = argc > 1 ? std::atoi(argv[1]) : 1000;
    const quillmar::bench::ProcessCrowd crowd(crowd_size);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
