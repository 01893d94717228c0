// SPDX-License-Identifier: Apache-2.0
#pragma once

// What starting and stopping the engine needs of the system, behind one small
// interface so that the messages can be exercised with a fake.

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "platform/process.hpp"

namespace quillmar::engine_control {

using platform::ProcessId;

// The engine is started under this bare name, found on PATH.
inline constexpr std::string_view k_engine_program = "quillmar_bin";
// The image name under which Windows process listings show the engine.
inline constexpr std::string_view k_engine_image_name = "quillmar_bin.exe";

// What looking for the first engine process found.
struct EngineLookup {
    enum class Result {
        listing_too_short,  // the listing cannot name any process
        not_listed,         // no process is the engine
        unreadable_pid,     // the engine's entry has no readable process id
        found,
    };
    Result result = Result::not_listed;
    ProcessId pid = 0;  // when found

    bool operator==(const EngineLookup&) const = default;
};

// An engine this process started. Destroying it lets it go: it keeps running.
class StartedEngine {
public:
    virtual ~StartedEngine() = default;

    // Whether it still runs, told without waiting; the error text when that
    // cannot be told.
    [[nodiscard]] virtual std::expected<bool, std::string> still_running() = 0;
};

class EngineProcesses {
public:
    virtual ~EngineProcesses() = default;

    // Whether some engine process runs; the error text when the system cannot
    // be asked.
    [[nodiscard]] virtual std::expected<bool, std::string> engine_running() = 0;

    // Starts the engine program; the system's error text when that fails.
    [[nodiscard]] virtual std::expected<std::unique_ptr<StartedEngine>, std::string> start() = 0;

    // Whether the engine program is found on PATH, for telling why a start
    // failed.
    virtual bool program_found() { return true; }

    // The engine's log of start-up failures as it stands; empty when there is
    // none or it cannot be read.
    virtual std::string start_log() { return {}; }

    // Blocks the calling thread.
    virtual void sleep(std::chrono::milliseconds duration) = 0;

    // The first engine process in the system's listing; the error text when
    // the listing cannot be had or read.
    [[nodiscard]] virtual std::expected<EngineLookup, std::string> first_engine() = 0;

    // Ends the process forcibly; the error text when the kill fails.
    [[nodiscard]] virtual std::expected<void, std::string> kill(ProcessId pid) = 0;

    // Waits, up to `limit`, until the process has ended. True when it has.
    virtual bool wait_until_gone(ProcessId pid, std::chrono::milliseconds limit) = 0;
};

}  // namespace quillmar::engine_control
