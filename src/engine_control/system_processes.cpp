// SPDX-License-Identifier: Apache-2.0
#include "engine_control/system_processes.hpp"

#include <thread>

#include "quillmar_external_utils/engine_log.hpp"
#include "term/secret_variables.hpp"

namespace quillmar::engine_control {

namespace {

// Starts the engine and lets the caller ask afterwards whether it still lives; the log, sleep,
// PATH and waiting requests are forwarded to shared helpers. A successful start hands the
// platform's child to a StartedEngine that the caller owns, so nothing about it stays in
// SystemProcesses.
class SystemStartedEngine final : public StartedEngine {
public:
    explicit SystemStartedEngine(platform::Child child) : m_child(std::move(child)) {}

    std::expected<bool, std::string> still_running() override {
        const auto state = m_child.check();
        // A check that fails is passed on as an error, so it cannot be mistaken for an engine that
        // has ended.
        if (!state) return std::unexpected(state.error().message());
        return *state == platform::ChildState::running;
    }

private:
    platform::Child m_child;  // released on destruction
};

}  // namespace

std::expected<std::unique_ptr<StartedEngine>, std::string> SystemProcesses::start() {
    auto child = platform::start_program(std::string(k_engine_program), term::k_secret_variables);
    if (!child) return std::unexpected(child.error().message());
    return std::make_unique<SystemStartedEngine>(std::move(*child));
}

bool SystemProcesses::program_found() {
    return platform::program_exists(std::string(k_engine_program));
}

std::string SystemProcesses::start_log() { return external_utils::read_engine_log(); }

void SystemProcesses::sleep(std::chrono::milliseconds duration) {
    std::this_thread::sleep_for(duration);
}

bool SystemProcesses::wait_until_gone(ProcessId pid, std::chrono::milliseconds limit) {
    // The qualifier matters: without it the name would find this member, which would call itself.
    return platform::wait_until_gone(pid, limit);
}

}  // namespace quillmar::engine_control
