#include "engine_control/engine_control.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quillmar::engine_control {
namespace {

using Result = EngineLookup::Result;

// Answers as scripted and logs every call, so the order of the steps (no
// pause before a failed start, the check after the pause, the wait after the
// kill) is part of each case.
class FakeProcesses final : public EngineProcesses {
  public:
    std::expected<bool, std::string> running = false;
    std::expected<void, std::string> start_result;
    std::expected<bool, std::string> alive = true;
    std::expected<EngineLookup, std::string> lookup = EngineLookup{};
    std::expected<void, std::string> kill_result;
    bool gone = true;
    std::string log;

    std::expected<bool, std::string> engine_running() override {
        log += "running? ";
        return running;
    }
    std::expected<std::unique_ptr<StartedEngine>, std::string> start() override {
        log += "start ";
        if (!start_result)
            return std::unexpected(start_result.error());
        return std::make_unique<Started>(*this);
    }
    void sleep(std::chrono::milliseconds duration) override {
        log += "sleep " + std::to_string(duration.count()) + " ";
    }
    std::expected<EngineLookup, std::string> first_engine() override {
        log += "first? ";
        return lookup;
    }
    std::expected<void, std::string> kill(ProcessId pid) override {
        log += "kill " + std::to_string(pid) + " ";
        return kill_result;
    }
    bool wait_until_gone(ProcessId pid, std::chrono::milliseconds limit) override {
        log += "wait " + std::to_string(pid) + " " + std::to_string(limit.count()) + " ";
        return gone;
    }

  private:
    class Started final : public StartedEngine {
      public:
        explicit Started(FakeProcesses& owner) : m_owner(owner) {}
        ~Started() override { m_owner.log += "release "; }
        std::expected<bool, std::string> still_running() override {
            m_owner.log += "alive? ";
            return m_owner.alive;
        }

      private:
        FakeProcesses& m_owner;
    };
};

const std::string yellow = "\x1b[38;5;11m";
const std::string red = "\x1b[31m\x1b[1m";
const std::string reset = "\x1b[0m";

std::string yellow_line(const std::string& text) {
    return yellow + text + reset + "\n";
}
std::string red_line(const std::string& text) {
    return red + text + reset + "\n";
}
std::string red_pair(const std::string& head, const std::string& detail) {
    return red + head + reset + " " + red + detail + reset + "\n";
}

TEST(StartEngine, ReportsEachOutcomeOnce) {
    struct Case {
        const char* name;
        std::expected<bool, std::string> running;
        std::expected<void, std::string> start_result;
        std::expected<bool, std::string> alive;
        std::string out;
        std::string err;
        StartOutcome outcome;
        bool failure;
        std::string log;
    };
    // clang-format off
    const Case cases[] = {
        {"already running", true, {}, true,
         "", yellow_line("Engine is running"), StartOutcome::running, false,
         "running? "},
        {"cannot tell", std::unexpected("failed to execute wmic: not found"), {}, true,
         "", red_pair("Failed to start engine:", "failed to execute wmic: not found"),
         StartOutcome::failed, true,
         "running? "},
        {"start fails without a pause", false, std::unexpected("No such file or directory"), true,
         "", red_pair("Failed to start engine:", "No such file or directory"),
         StartOutcome::failed, true,
         "running? start "},
        {"check fails", false, {}, std::unexpected("No child processes"),
         "", red_pair("Failed to start engine:", "No child processes"),
         StartOutcome::failed, true,
         "running? start sleep 500 alive? release "},
        {"ended within the pause", false, {}, false,
         "", red_line("Engine has not started"), StartOutcome::not_started, true,
         "running? start sleep 500 alive? release "},
        {"still runs", false, {}, true,
         yellow_line("Engine started"), "", StartOutcome::started, false,
         "running? start sleep 500 alive? release "},
    };
    // clang-format on
    for (const Case& c : cases) {
        FakeProcesses processes;
        processes.running = c.running;
        processes.start_result = c.start_result;
        processes.alive = c.alive;
        std::ostringstream out, err;
        term::Output output(out, err, true);
        const StartOutcome outcome = start_engine(output, processes);
        EXPECT_EQ(out.str(), c.out) << c.name;
        EXPECT_EQ(err.str(), c.err) << c.name;
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(is_failure(outcome), c.failure) << c.name;
        EXPECT_EQ(processes.log, c.log) << c.name;
    }
}

TEST(StopEngine, ReportsEachOutcomeOnce) {
    struct Case {
        const char* name;
        std::expected<EngineLookup, std::string> lookup;
        std::expected<void, std::string> kill_result;
        bool gone;
        std::string out;
        std::string err;
        StopOutcome outcome;
        bool failure;
        std::string log;
    };
    const EngineLookup found{Result::found, 4242};
    // clang-format off
    const Case cases[] = {
        {"listing too short", EngineLookup{Result::listing_too_short}, {}, true,
         yellow_line("Engine has not been running"), "", StopOutcome::not_running, false,
         "first? "},
        {"not listed", EngineLookup{Result::not_listed}, {}, true,
         "", yellow_line("Engine has not been running"), StopOutcome::not_running, false,
         "first? "},
        {"unreadable id", EngineLookup{Result::unreadable_pid}, {}, true,
         "", red_line("Failed to parse PID"), StopOutcome::failed, true,
         "first? "},
        {"cannot list", std::unexpected("invalid UTF-8: invalid byte sequence at offset 3"), {}, true,
         "", red_pair("Failed to stop engine:", "invalid UTF-8: invalid byte sequence at offset 3"),
         StopOutcome::failed, true,
         "first? "},
        {"kill fails", found, std::unexpected("Operation not permitted"), true,
         "", red_pair("Failed to stop engine:", "Operation not permitted"), StopOutcome::failed, true,
         "first? kill 4242 "},
        {"does not go", found, {}, false,
         "", red_pair("Failed to stop engine:", "process 4242 has not ended within 5 seconds"),
         StopOutcome::failed, true,
         "first? kill 4242 wait 4242 5000 "},
        {"stopped", found, {}, true,
         "", yellow_line("Engine stopped"), StopOutcome::stopped, false,
         "first? kill 4242 wait 4242 5000 "},
    };
    // clang-format on
    for (const Case& c : cases) {
        FakeProcesses processes;
        processes.lookup = c.lookup;
        processes.kill_result = c.kill_result;
        processes.gone = c.gone;
        std::ostringstream out, err;
        term::Output output(out, err, true);
        const StopOutcome outcome = stop_engine(output, processes);
        EXPECT_EQ(out.str(), c.out) << c.name;
        EXPECT_EQ(err.str(), c.err) << c.name;
        EXPECT_EQ(outcome, c.outcome) << c.name;
        EXPECT_EQ(is_failure(outcome), c.failure) << c.name;
        EXPECT_EQ(processes.log, c.log) << c.name;
    }
}

}  // namespace
}  // namespace quillmar::engine_control
