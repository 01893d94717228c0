// SPDX-License-Identifier: Apache-2.0
#pragma once

// The engine processes of one test, fake or real, and their end. Only
// processes that carry this test's mark in their environment are ever killed.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "temp_home.hpp"

namespace quillmar::testing {

enum class FakeEngineMode { stay, exit };

// Whether the process's environment holds `assignment` ("NAME=value"); false
// for a process that is gone or not ours to read.
bool carries(pid_t pid, const std::string& assignment);

// Exists and has not ended.
bool is_running(pid_t pid);

// Why a test that starts engines cannot run: some quillmar_bin process it did
// not start is running already (it would answer in its place). Empty when none is.
std::string foreign_engine_running();

// Kills the processes and waits, within a generous bound, until they are gone.
void kill_and_wait(const std::vector<pid_t>& pids);

// The real engines started with HOME set to one folder, whichever user runs
// them: found through their environment, killed on destruction.
class HomeEngines {
public:
    explicit HomeEngines(const std::filesystem::path& home);
    ~HomeEngines();
    HomeEngines(const HomeEngines&) = delete;
    HomeEngines& operator=(const HomeEngines&) = delete;

    // The running engines of this HOME, ascending.
    std::vector<pid_t> running() const;

private:
    std::string m_mark;
};

// The fake engines of one test: the environment under which `quillmar` starts
// them, the process ids they record, and their end. Only engines that recorded
// themselves in this object's folder are ever killed.
class FakeEngines {
public:
    FakeEngines();   // the fake engine's folder comes from QUILLMAR_FAKE_ENGINE_DIR
    ~FakeEngines();  // kills every recorded engine that still runs
    FakeEngines(const FakeEngines&) = delete;
    FakeEngines& operator=(const FakeEngines&) = delete;

    // Variables under which the fake engine is found first on PATH, records
    // itself here and behaves as `mode` says.
    std::map<std::string, std::string> environment(FakeEngineMode mode) const;

    // Starts a fake engine (staying alive) as a child of the test itself.
    pid_t start_directly();

    // The ids recorded so far, ascending.
    std::vector<pid_t> recorded() const;

    // Waits, within a generous bound, until `count` engines have recorded
    // themselves; returns the ids recorded by then.
    std::vector<pid_t> wait_for_records(std::size_t count) const;

    // The record of one engine as key=value lines.
    std::string record(pid_t pid) const;

    static bool is_running(pid_t pid) { return testing::is_running(pid); }

private:
    bool is_ours(pid_t pid) const;

    std::string m_program_folder;
    TempHome m_records;
    std::vector<pid_t> m_children;
};

}  // namespace quillmar::testing
