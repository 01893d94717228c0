// SPDX-License-Identifier: Apache-2.0
#pragma once

// The real quillmar_bin as a separate process of a benchmark, with a HOME and
// a loopback port of its own; killed on destruction.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "temp_home.hpp"

namespace quillmar::bench {

struct EngineOptions {
    std::string host = "127.0.0.1";  // the configured host
    unsigned descriptors = 0;        // its descriptor limit (soft and hard); 0: inherited
};

class EngineProcess {
public:
    // Starts `program` and waits until it listens; ends the benchmark when it
    // cannot.
    explicit EngineProcess(const std::string& program, const EngineOptions& options = {});
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // The process's peak resident memory in kB, as the kernel reports it
    // (VmHWM); -1 when it cannot be read.
    long peak_memory_kb() const;

    // Whether the process still runs (it may have been killed for its memory).
    bool alive() const;

    std::uint16_t port() const { return m_port; }

private:
    std::uint16_t m_port;
    testing::TempHome m_home;
    pid_t m_pid = 0;
    mutable bool m_ended = false;  // reaped already
};

}  // namespace quillmar::bench
