// SPDX-License-Identifier: Apache-2.0
#include "fake_engines.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/process.hpp"
#include "process_runner.hpp"

namespace quillmar::testing {

namespace {

constexpr const char* k_records_variable = "QUILLMAR_FAKE_ENGINE_RECORDS";

std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every user's processes named `name` (the front end sees only its own user's).
std::vector<pid_t> all_processes_named(const std::string& name) {
    std::vector<pid_t> found;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string id = entry.path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos) continue;
        if (read_file(entry.path() / "comm") == name + "\n") found.push_back(std::stoi(id));
    }
    std::ranges::sort(found);
    return found;
}

}  // namespace

bool carries(pid_t pid, const std::string& assignment) {
    const std::string environment = read_file("/proc/" + std::to_string(pid) + "/environ");
    return ('\0' + environment + '\0').find('\0' + assignment + '\0') != std::string::npos;
}

bool is_running(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

std::string foreign_engine_running() {
    const auto running = platform::list_processes_named("quillmar_bin");
    if (!running) return "cannot list processes: " + running.error().message();
    if (running->empty()) return {};
    return "a quillmar_bin process that this test did not start is running (PID " +
           std::to_string(running->front()) + "); stop it and run the tests again";
}

void kill_and_wait(const std::vector<pid_t>& pids) {
    std::vector<pid_t> killed;
    for (const pid_t pid : pids) {
        if (::kill(pid, SIGKILL) == 0) killed.push_back(pid);
    }
    // A kill is delivered asynchronously; the next test must not see these.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::ranges::any_of(killed, is_running) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

HomeEngines::HomeEngines(const std::filesystem::path& home) : m_mark("HOME=" + home.string()) {}

HomeEngines::~HomeEngines() { kill_and_wait(running()); }

std::vector<pid_t> HomeEngines::running() const {
    std::vector<pid_t> ours;
    for (const pid_t pid : all_processes_named("quillmar_bin")) {
        if (is_running(pid) && carries(pid, m_mark)) ours.push_back(pid);
    }
    return ours;
}

FakeEngines::FakeEngines() : m_program_folder(program_path("QUILLMAR_FAKE_ENGINE_DIR")) {}

FakeEngines::~FakeEngines() {
    std::vector<pid_t> ours = recorded();
    std::erase_if(ours, [this](pid_t pid) { return !is_ours(pid); });
    // A child started a moment ago may not have written its record yet, and
    // the wait below would then never end: our own children are killed by
    // their ids, which cannot have been reused before we reap them.
    for (const pid_t child : m_children)
        if (std::ranges::find(ours, child) == ours.end()) ours.push_back(child);
    kill_and_wait(ours);
    for (const pid_t child : m_children)
        ::waitpid(child, nullptr, 0);
}

std::map<std::string, std::string> FakeEngines::environment(FakeEngineMode mode) const {
    return {
        {"PATH", m_program_folder + ":/usr/bin:/bin"},
        {k_records_variable, m_records.path().string()},
        {"QUILLMAR_FAKE_ENGINE_MODE", mode == FakeEngineMode::exit ? "exit" : "stay"},
    };
}

pid_t FakeEngines::start_directly() {
    const std::string program = m_program_folder + "/quillmar_bin";
    const std::string records = std::string(k_records_variable) + "=" + m_records.path().string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    char* envp[] = {const_cast<char*>(records.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp) != 0) {
        throw std::runtime_error("cannot start " + program);
    }
    m_children.push_back(pid);
    return pid;
}

std::vector<pid_t> FakeEngines::recorded() const {
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator(m_records.path())) {
        const std::string name = entry.path().filename().string();
        if (name.front() != '.') pids.push_back(std::stoi(name));
    }
    std::ranges::sort(pids);
    return pids;
}

std::vector<pid_t> FakeEngines::wait_for_records(std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<pid_t> pids = recorded();
    while (pids.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pids = recorded();
    }
    return pids;
}

std::string FakeEngines::record(pid_t pid) const {
    return read_file(m_records.path() / std::to_string(pid));
}

// A process id may have been reused since the record was written: only a
// process that carries this object's records folder in its environment is ours.
bool FakeEngines::is_ours(pid_t pid) const {
    return carries(pid, std::string(k_records_variable) + "=" + m_records.path().string());
}

}  // namespace quillmar::testing
