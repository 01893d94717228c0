// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "engine_control/engine_control.hpp"

namespace quillmar::engine_control {
namespace {

using Result = EngineLookup::Result;

// Answers as scripted and logs every call, so the order of the steps (no
// pause before a failed start, the check after the pause, the wait after the
// kill) is part of each case.
class FakeProcesses final : public EngineProcesses {
public:
    // The defaults script a start that succeeds: nothing runs yet, a default-constructed
    // std::expected<void, ...> holds success, and the check finds the engine alive. A case
    // therefore sets only the answers that turn it away from that path.
    std::expected<bool, std::string> running = false;
    std::expected<void, std::string> start_result;
    std::expected<bool, std::string> alive = true;
    std::expected<EngineLookup, std::string> lookup = EngineLookup{};
    std::expected<void, std::string> kill_result;
    bool gone = true;
    // Each logged call ends in a blank, so the expected strings do too. The comparison is exact: a
    // missing, extra or reordered step fails the case.
    std::string log;
    // What the engine's start-up log holds at each look, first to last.
    std::vector<std::string> start_logs;

    std::expected<bool, std::string> engine_running() override {
        log += "running? ";
        return running;
    }
    // Logged before the scripted result is looked at, so a failed start still shows as "start ".
    // No handle is handed out then, which is why no "release " follows in that case.
    std::expected<std::unique_ptr<StartedEngine>, std::string> start() override {
        log += "start ";
        if (!start_result) return std::unexpected(start_result.error());
        return std::make_unique<Started>(*this);
    }
    // Hands out the scripted looks from the front, one for each call, and empty text once they are
    // used up. With {"", "x"} the first call gets "" and the second "x". Looks are not written to
    // `log`, so their number and place are not part of what a case compares.
    std::string start_log() override {
        if (start_logs.empty()) return {};
        std::string first = start_logs.front();
        start_logs.erase(start_logs.begin());
        return first;
    }
    // Returns at once, so the pause costs the test no time; its length is checked through the log
    // instead, 500 ms giving "sleep 500 ".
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
    // Both arguments go into the log. That is how a case proves that the process waited for is the
    // one found and killed, and that the limit is 5 seconds: "wait 4242 5000 ".
    bool wait_until_gone(ProcessId pid, std::chrono::milliseconds limit) override {
        log += "wait " + std::to_string(pid) + " " + std::to_string(limit.count()) + " ";
        return gone;
    }

private:
    // The handle keeps no state of its own: it logs into the fake that made it and answers from
    // it. start() may use the class above its definition because member function bodies are
    // compiled as if they stood after the whole class.
    class Started final : public StartedEngine {
    public:
        explicit Started(FakeProcesses& owner) : m_owner(owner) {}
        // Makes the end of the handle's life visible as a step, so a case can require that it is
        // let go after "alive? " and not before.
        ~Started() override { m_owner.log += "release "; }
        std::expected<bool, std::string> still_running() override {
            m_owner.log += "alive? ";
            return m_owner.alive;
        }

    private:
        // A reference, not a copy, so the fake must outlive each handle it gives out. It does
        // here, as the tests declare the fake outside the operation they run.
        FakeProcesses& m_owner;
    };
};

// The exact bytes expected around coloured text. They are spelled out here and not taken from the
// term library, so a change of its colours shows as a failing comparison. `red` consists of two
// sequences, and both must appear in this order.
const std::string yellow = "\x1b[38;5;11m";
const std::string red = "\x1b[31m\x1b[1m";
const std::string reset = "\x1b[0m";

std::string yellow_line(const std::string& text) { return yellow + text + reset + "\n"; }
std::string red_line(const std::string& text) { return red + text + reset + "\n"; }
// Head and detail are coloured separately. The first colour is reset before the blank and set
// again after it, so the blank itself is plain; one colour run across both parts would not match.
std::string red_pair(const std::string& head, const std::string& detail) {
    return red + head + reset + " " + red + detail + reset + "\n";
}

// What one start or stop showed: both streams, the outcome, the fake's calls.
template <class Outcome>
struct Shown {
    // A case that leaves a stream out expects it to be empty, so text sent to the wrong stream
    // fails twice: once where it is missing and once where it turned up.
    std::string out{};
    std::string err{};
    Outcome outcome{};
    std::string log{};
};

// Runs `operation` (start_engine or stop_engine) on `processes`.
template <class Operation>
auto run(Operation operation, FakeProcesses& processes, term::Terminals terminals = {}) {
    std::ostringstream out, err;
    term::Output output(out, err, true, terminals);
    auto outcome = operation(output, processes);
    // The log is copied after the operation has returned and its locals are gone, so a handle it
    // held has already added "release ".
    return Shown<decltype(outcome)>{out.str(), err.str(), outcome, processes.log};
}

// Uses EXPECT and not ASSERT, so one run lists all differences of a case and goes on to the next;
// `name` tells which row of the table failed.
template <class Outcome>
void expect_shown(const Shown<Outcome>& shown, const Shown<Outcome>& expected, bool failure,
                  const char* name) {
    EXPECT_EQ(shown.out, expected.out) << name;
    EXPECT_EQ(shown.err, expected.err) << name;
    EXPECT_EQ(shown.outcome, expected.outcome) << name;
    // Checked apart from the outcome itself, because the two do not follow from each other at a
    // glance: `running` and `not_running` are no failures, while `not_started` is one.
    EXPECT_EQ(is_failure(shown.outcome), failure) << name;
    EXPECT_EQ(shown.log, expected.log) << name;
}

TEST(StartEngine, ReportsEachOutcomeOnce) {
    // The defaults match those of the fake, and the failing cases leave `failure` out. Designated
    // initializers must follow the order of declaration, so moving a member here breaks the rows
    // below.
    struct Case {
        const char* name;
        std::expected<bool, std::string> running = false;
        std::expected<void, std::string> start_result{};
        std::expected<bool, std::string> alive = true;
        std::vector<std::string> start_logs{};
        Shown<StartOutcome> shown;
        bool failure = true;
    };
    // The whole sequence once a process was started, shared by the four cases that get that far.
    // The handle is released whether the engine lives, has ended or cannot be checked.
    const std::string started = "running? start sleep 500 alive? release ";
    // In the case with two looks at the log, the older line is in both, so only the line added in
    // between is shown, without its time stamp and uncoloured below the red line. In the last case
    // the second look also holds a new line, but the engine still runs, so none of it may appear.
    // When the engine is already running, the log stops after "running? ": nothing is started, and
    // the notice goes to standard error although it is no failure.
    const Case cases[] = {
        {.name = "already running",
         .running = true,
         .shown = {.err = yellow_line("Engine is running"),
                   .outcome = StartOutcome::running,
                   .log = "running? "},
         .failure = false},
        {.name = "cannot tell",
         .running = std::unexpected("failed to execute wmic: not found"),
         .shown = {.err = red_pair("Failed to start engine:", "failed to execute wmic: not found"),
                   .outcome = StartOutcome::failed,
                   .log = "running? "}},
        {.name = "start fails without a pause",
         .start_result = std::unexpected("No such file or directory"),
         .shown = {.err = red_pair("Failed to start engine:", "No such file or directory"),
                   .outcome = StartOutcome::failed,
                   .log = "running? start "}},
        {.name = "check fails",
         .alive = std::unexpected("No child processes"),
         .shown = {.err = red_pair("Failed to start engine:", "No child processes"),
                   .outcome = StartOutcome::failed,
                   .log = started}},
        {.name = "ended within the pause",
         .alive = false,
         .shown = {.err = red_line("Engine has not started"),
                   .outcome = StartOutcome::not_started,
                   .log = started}},
        {.name = "ended, with why in the log after the specified line",
         .alive = false,
         .start_logs = {"2026-01-01T00:00:00Z an older start\n",
                        "2026-01-01T00:00:00Z an older start\n"
                        "2026-01-02T00:00:00Z port 21210 on 0.0.0.0 is already in use\n"},
         .shown = {.err = red_line("Engine has not started") +
                          "port 21210 on 0.0.0.0 is already in use\n",
                   .outcome = StartOutcome::not_started,
                   .log = started}},
        {.name = "still runs, the log not shown",
         .start_logs = {"", "2026-01-02T00:00:00Z a line of no concern here\n"},
         .shown = {.out = yellow_line("Engine started"),
                   .outcome = StartOutcome::started,
                   .log = started},
         .failure = false},
    };
    for (const Case& c : cases) {
        // A new fake for each case, because the log grows and the start-up looks are used up
        // during a run.
        FakeProcesses processes;
        processes.running = c.running;
        processes.start_result = c.start_result;
        processes.alive = c.alive;
        processes.start_logs = c.start_logs;
        const auto start = [](term::Output& output, EngineProcesses& p) {
            return start_engine(output, p);
        };
        expect_shown(run(start, processes), c.shown, c.failure, c.name);
    }
}

// What the engine logged and the system's words may hold escape sequences:
// braced on a terminal, inside the line's own colours; unchanged in a pipe.
TEST(StartEngine, OutsideWordsAreBracedOnATerminal) {
    struct Case {
        const char* name;
        std::expected<void, std::string> start_result{};
        std::vector<std::string> start_logs{};
        std::string piped;
        std::string on_terminal;
    };
    const Case cases[] = {
        {.name = "the engine's log",
         .start_logs = {"", "2026-01-02T00:00:00Z port \x1b]0;X\x07 in use\n"},
         .piped = red_line("Engine has not started") + "port \x1b]0;X\x07 in use\n",
         .on_terminal = red_line("Engine has not started") + "port \\u{1b}]0;X\\u{7} in use\n"},
        {.name = "the system's detail",
         .start_result = std::unexpected("/h\x1b[2J/bin: Permission denied"),
         .piped = red_pair("Failed to start engine:", "/h\x1b[2J/bin: Permission denied"),
         .on_terminal = red_pair("Failed to start engine:", "/h\\u{1b}[2J/bin: Permission denied")},
    };
    const auto start = [](term::Output& output, EngineProcesses& p) {
        return start_engine(output, p);
    };
    for (const Case& c : cases) {
        for (const bool terminal : {false, true}) {
            FakeProcesses processes;
            // Needed by the first row, since the log is shown only for an engine that has ended.
            // It has no effect on the second, whose start fails before the check.
            processes.alive = false;
            processes.start_result = c.start_result;
            processes.start_logs = c.start_logs;
            // Only standard error is switched between pipe and terminal, as that is where these
            // messages go; standard output stays a pipe throughout.
            EXPECT_EQ(run(start, processes, {.out = false, .err = terminal}).err,
                      terminal ? c.on_terminal : c.piped)
                << c.name;
        }
    }
}

TEST(StopEngine, ReportsEachOutcomeOnce) {
    const EngineLookup found{Result::found, 4242};
    // `lookup` has no default, so each row states what the search for the engine gave; the rest
    // defaults to a kill that works and a process that goes.
    struct Case {
        const char* name;
        std::expected<EngineLookup, std::string> lookup;
        std::expected<void, std::string> kill_result{};
        bool gone = true;
        Shown<StopOutcome> shown;
        bool failure = true;
    };
    // The first two rows share an outcome but not a stream: a listing that is too short is
    // reported on standard output, an engine that is not listed on standard error. A failed kill
    // ends the sequence without a wait, and the 5000 ms limit in the log is the "5 seconds" of the
    // message.
    const Case cases[] = {
        {.name = "listing too short",
         .lookup = EngineLookup{Result::listing_too_short},
         .shown = {.out = yellow_line("Engine has not been running"),
                   .outcome = StopOutcome::not_running,
                   .log = "first? "},
         .failure = false},
        {.name = "not listed",
         .lookup = EngineLookup{Result::not_listed},
         .shown = {.err = yellow_line("Engine has not been running"),
                   .outcome = StopOutcome::not_running,
                   .log = "first? "},
         .failure = false},
        {.name = "unreadable id",
         .lookup = EngineLookup{Result::unreadable_pid},
         .shown = {.err = red_line("Failed to parse PID"),
                   .outcome = StopOutcome::failed,
                   .log = "first? "}},
        {.name = "cannot list",
         .lookup = std::unexpected("invalid UTF-8: invalid byte sequence at offset 3"),
         .shown = {.err = red_pair("Failed to stop engine:",
                                   "invalid UTF-8: invalid byte sequence at offset 3"),
                   .outcome = StopOutcome::failed,
                   .log = "first? "}},
        {.name = "kill fails",
         .lookup = found,
         .kill_result = std::unexpected("Operation not permitted"),
         .shown = {.err = red_pair("Failed to stop engine:", "Operation not permitted"),
                   .outcome = StopOutcome::failed,
                   .log = "first? kill 4242 "}},
        {.name = "does not go",
         .lookup = found,
         .gone = false,
         .shown = {.err = red_pair("Failed to stop engine:",
                                   "process 4242 has not ended within 5 seconds"),
                   .outcome = StopOutcome::failed,
                   .log = "first? kill 4242 wait 4242 5000 "}},
        {.name = "stopped",
         .lookup = found,
         .shown = {.err = yellow_line("Engine stopped"),
                   .outcome = StopOutcome::stopped,
                   .log = "first? kill 4242 wait 4242 5000 "},
         .failure = false},
    };
    for (const Case& c : cases) {
        FakeProcesses processes;
        processes.lookup = c.lookup;
        processes.kill_result = c.kill_result;
        processes.gone = c.gone;
        const auto stop = [](term::Output& output, EngineProcesses& p) {
            return stop_engine(output, p);
        };
        expect_shown(run(stop, processes), c.shown, c.failure, c.name);
    }
}

}  // namespace
}  // namespace quillmar::engine_control
