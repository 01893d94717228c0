#pragma once

// The real quillmar_bin as a separate process of a benchmark, with a HOME and
// a loopback port of its own; killed on destruction.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "temp_home.hpp"

namespace quillmar::bench {

class EngineProcess {
public:
    // Starts `program` and waits until it listens; ends the benchmark when it
    // cannot.
    explicit EngineProcess(const std::string& program);
    ~EngineProcess();
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    // The process's peak resident memory in kB, as the kernel reports it
    // (VmHWM); -1 when it cannot be read.
    long peak_memory_kb() const;

    std::uint16_t port() const { return m_port; }

private:
    std::uint16_t m_port;
    testing::TempHome m_home;
    pid_t m_pid = 0;
};

}  // namespace quillmar::bench
