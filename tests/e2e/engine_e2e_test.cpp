// SPDX-License-Identifier: Apache-2.0
// `hunt` and `home` against the fake engine. These tests start and stop
// engine processes, so CTest runs them one at a time.

#include <gtest/gtest.h>

#include <filesystem>

#include "front_end_test.hpp"
#include "pty_runner.hpp"

namespace quillmar::testing {
namespace {

// Runs the real program against a fake engine and checks exact output, streams and exit status,
// then asks the fake engine's records which processes were really started and still run. Within a
// test the steps depend on each other: an engine started by one `hunt` is what the next `hunt` or
// `home` finds. The fixture offers the same run in two settings, with pipes and on a terminal,
// both built on one environment that selects the fake engine's behaviour. Records are waited for
// before their ids are used.
constexpr const char* k_no_engine_on_path = "/nonexistent";

struct Expected {
    std::string out;
    std::string err;
    int status;
};

class EngineTest : public FrontEndTest {
protected:
    // The secret is set for the whole fixture so that the record of a started engine can show
    // whether the operator's variables reach it.
    EngineTest()
        : FrontEndTest({.engine = EngineOnPath::fake,
                        .variables = {{"QUILLMAR_PROD_SECRET", "secret-from-the-operator"}},
                        .configured = false}) {}

    // The fake engine behaving as `mode` says, PATH replaced when `path` is given.
    Environment environment_for(FakeEngineMode mode, const char* path) const {
        auto env = environment(fake_engines.environment(mode));
        // Applied last, so it replaces whatever PATH the base environment holds; null keeps that
        // one.
        if (path != nullptr) env["PATH"] = path;
        return env;
    }

    RunResult run(const std::string& subcommand, FakeEngineMode mode = FakeEngineMode::stay,
                  const char* path = nullptr) const {
        return run_program(quillmar(), {subcommand},
                           {.environment = environment_for(mode, path), .input = {}});
    }

    // Standard output on the terminal, standard error apart.
    PtyResult run_on_terminal(const std::string& subcommand,
                              FakeEngineMode mode = FakeEngineMode::stay,
                              const char* path = nullptr) const {
        // Only this variant sets TERM to a terminal with colours. Standard error is captured apart
        // so that a test can tell which stream carried a message, which a shared terminal would
        // blur.
        auto env = environment_for(mode, path);
        env["TERM"] = "xterm-256color";
        return run_in_pty(quillmar(), {subcommand},
                          {.environment = env, .script = {}, .separate_stderr = true});
    }
};

// A failure is reported at these lines and not at the call, so `step` has to say which call it
// was. None of the checks stops the test, so one run shows all three differences.
void expect(const RunResult& result, const Expected& expected, const std::string& step) {
    EXPECT_EQ(result.out, expected.out) << step;
    EXPECT_EQ(result.err, expected.err) << step;
    EXPECT_EQ(result.exit_status, expected.status) << step;
}

TEST_F(EngineTest, MessagesStreamsAndStatusesInPipes) {
    expect(run("home"), {"", "Engine has not been running\n", 0}, "home, none running");
    expect(run("hunt", FakeEngineMode::stay, k_no_engine_on_path),
           {"", "Failed to start engine: No such file or directory\n", 1}, "hunt, not on PATH");
    // An engine missing from PATH must leave no trace: no fake engine ran, so nothing was
    // recorded.
    EXPECT_TRUE(fake_engines.recorded().empty());

    // Here the process does start and is recorded, but it ends at once, and `hunt` must notice
    // that and fail.
    expect(run("hunt", FakeEngineMode::exit), {"", "Engine has not started\n", 1},
           "hunt, engine exits at once");
    const auto failed = fake_engines.wait_for_records(1);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_FALSE(FakeEngines::is_running(failed[0]));

    expect(run("hunt"), {"Engine started\n", "", 0}, "hunt");
    const auto started = fake_engines.wait_for_records(2);
    ASSERT_EQ(started.size(), 2u);
    // Two records exist now, the failed engine's and the new one's. The new one is found by not
    // being the failed id, so the order of the two does not matter.
    const pid_t engine = started[0] == failed[0] ? started[1] : started[0];
    EXPECT_TRUE(FakeEngines::is_running(engine)) << "the engine outlives quillmar";

    expect(run("hunt"), {"", "Engine is running\n", 0}, "hunt, already running");
    EXPECT_EQ(fake_engines.recorded().size(), 2u) << "no second engine";

    expect(run("home"), {"", "Engine stopped\n", 0}, "home");
    // Checked without waiting: `home` may only return when the process has ended.
    EXPECT_FALSE(FakeEngines::is_running(engine)) << "home returns once the engine is gone";
    expect(run("home"), {"", "Engine has not been running\n", 0}, "home after home");
}

TEST_F(EngineTest, EngineStartsDetachedWithTheOperatorsEnvironment) {
    expect(run("hunt"), {"Engine started\n", "", 0}, "hunt");
    const auto pids = fake_engines.wait_for_records(1);
    ASSERT_EQ(pids.size(), 1u);
    // The whole record is compared, so an extra or missing line fails too. The engine gets no
    // arguments, keeps the folder it was started from, and has none of the caller's streams; an
    // engine holding a caller's pipe would keep that pipe's reader from seeing the end of the
    // output.
    EXPECT_EQ(fake_engines.record(pids[0]),
              "arguments=0\n"
              "QUILLMAR_PROD_SECRET=secret-from-the-operator\n"
              "stdin=/dev/null\n"
              "stdout=/dev/null\n"
              "stderr=/dev/null\n"
              "session_leader=yes\n"
              "folder=" +
                  std::filesystem::current_path().string() + "\n");
}

TEST_F(EngineTest, TwoEnginesAreStoppedLowestIdFirst) {
    expect(run("hunt"), {"Engine started\n", "", 0}, "hunt");
    ASSERT_EQ(fake_engines.wait_for_records(1).size(), 1u);
    // `hunt` refuses to start a second engine, so the second one is started without it.
    fake_engines.start_directly();
    const auto pids = fake_engines.wait_for_records(2);
    ASSERT_EQ(pids.size(), 2u);

    expect(run("hunt"), {"", "Engine is running\n", 0}, "hunt with two running");
    expect(run("home"), {"", "Engine stopped\n", 0}, "first home");
    // The first id in the list is expected to be the lower one. Each `home` stops one engine, so
    // it takes two to stop both and a third to find none.
    EXPECT_FALSE(FakeEngines::is_running(pids[0]));
    EXPECT_TRUE(FakeEngines::is_running(pids[1]));
    expect(run("home"), {"", "Engine stopped\n", 0}, "second home");
    EXPECT_FALSE(FakeEngines::is_running(pids[1]));
    expect(run("home"), {"", "Engine has not been running\n", 0}, "third home");
}

TEST_F(EngineTest, StylesOnAColourTerminal) {
    const std::string bright_yellow = "\x1b[38;5;11m";
    // Red and bold are two sequences in this order; the single sequence `\x1b[1;31m` would look
    // the same but fail the comparison.
    const std::string bold_red = "\x1b[31m\x1b[1m";
    const std::string reset = "\x1b[0m";
    struct Step {
        std::string subcommand;
        FakeEngineMode mode;
        const char* path;
        std::string terminal;
        std::string err;
        int status;
    };
    // The rows run in order against the same engine: the first starts it, the second finds it, the
    // third stops it. Text on the terminal ends in `\r\n` because the terminal adds the carriage
    // return; standard error, captured apart, keeps `\n` but is styled all the same. In the last
    // row the label and the reason are styled separately, with a plain space between them.
    const Step steps[] = {
        {"hunt", FakeEngineMode::stay, nullptr, bright_yellow + "Engine started" + reset + "\r\n",
         "", 0},
        {"hunt", FakeEngineMode::stay, nullptr, "",
         bright_yellow + "Engine is running" + reset + "\n", 0},
        {"home", FakeEngineMode::stay, nullptr, "", bright_yellow + "Engine stopped" + reset + "\n",
         0},
        {"home", FakeEngineMode::stay, nullptr, "",
         bright_yellow + "Engine has not been running" + reset + "\n", 0},
        {"hunt", FakeEngineMode::exit, nullptr, "",
         bold_red + "Engine has not started" + reset + "\n", 1},
        {"hunt", FakeEngineMode::stay, k_no_engine_on_path, "",
         bold_red + "Failed to start engine:" + reset + " " + bold_red +
             "No such file or directory" + reset + "\n",
         1},
    };
    for (const Step& step : steps) {
        const PtyResult result = run_on_terminal(step.subcommand, step.mode, step.path);
        // Several rows share a subcommand, so the expected text is added to tell them apart.
        EXPECT_EQ(result.terminal, step.terminal) << step.subcommand << ", " << step.terminal;
        EXPECT_EQ(result.err, step.err) << step.subcommand << ", " << step.err;
        EXPECT_EQ(result.exit_status, step.status) << step.subcommand << ", " << step.err;
    }
}

TEST_F(EngineTest, EngineSurvivesTheClosingOfItsTerminal) {
    const PtyResult result = run_on_terminal("hunt");
    ASSERT_EQ(result.exit_status, 0) << result.terminal << result.err;
    const auto pids = fake_engines.wait_for_records(1);
    ASSERT_EQ(pids.size(), 1u);
    // Its own session: the terminal's hang-up and interrupt key go to
    // quillmar's session only.
    EXPECT_NE(fake_engines.record(pids[0]).find("session_leader=yes\n"), std::string::npos);
    // Checked after the run on the terminal is over, when an engine tied to that terminal would
    // have been hung up.
    EXPECT_TRUE(FakeEngines::is_running(pids[0]));
}

}  // namespace
}  // namespace quillmar::testing
