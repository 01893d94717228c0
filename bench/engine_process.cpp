// SPDX-License-Identifier: Apache-2.0
#include "engine_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "loopback_client.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "scripted_server.hpp"

namespace quillmar::bench {

// Runs an engine program as a child process with a home folder and port of its own. The
// constructor writes the configuration before spawning, since the engine finds it through HOME,
// and returns only once the port accepts connections; failure ends the whole benchmark. Whichever
// of alive() and the destructor reaps the child, m_ended keeps the process id from being used
// again for a signal or wait.
EngineProcess::EngineProcess(const std::string& program, const EngineOptions& options)
    : m_port(testing::unused_port()) {
    external_utils::Configuration configuration;
    configuration.setup = {options.host, m_port};
    const std::string config = (m_home.path() / ".quillmar/settings/config.qlmr").string();
    if (!external_utils::write_to_file(configuration, config)) {
        std::fprintf(stderr, "cannot write %s\n", config.c_str());
        std::exit(1);
    }
    const std::string home = "HOME=" + m_home.path().string();
    // prlimit runs the engine in its own place, under the same process id.
    const std::string limit = "--nofile=" + std::to_string(options.descriptors) + ":" +
                              std::to_string(options.descriptors);
    std::vector<char*> argv;
    // With 0 descriptors the engine starts directly and inherits this process's limit.
    if (options.descriptors != 0) {
        for (const char* word : {"/usr/bin/prlimit", limit.c_str(), "--"})
            argv.push_back(const_cast<char*>(word));
    }
    argv.push_back(const_cast<char*>(program.c_str()));
    argv.push_back(nullptr);
    char* envp[] = {const_cast<char*>(home.c_str()), nullptr};
    if (::posix_spawn(&m_pid, argv.front(), nullptr, nullptr, argv.data(), envp) != 0 ||
        !testing::wait_until_listening(m_port)) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::exit(1);
    }
}

EngineProcess::~EngineProcess() {
    if (m_ended) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

// WNOHANG yields 0 while the child runs; getting its id back means it was reaped just now.
bool EngineProcess::alive() const {
    if (!m_ended && ::waitpid(m_pid, nullptr, WNOHANG) == m_pid) m_ended = true;
    return !m_ended;
}

long EngineProcess::peak_memory_kb() const {
    std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
    // "VmHWM:    5120 kB" gives 5120, as strtol skips the blanks and stops at the unit.
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

}  // namespace quillmar::bench
