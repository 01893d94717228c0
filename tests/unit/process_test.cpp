// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/process.hpp"

namespace quillmar::platform {
namespace {

TEST(RunCapture, CapturesStandardOutputOnlyAndTheExitStatus) {
    // The output ends without a newline, so one added or trimmed by the capture would show. The
    // status 3 must arrive as part of a result, not as an error.
    const std::vector<std::string> arguments{"-c", "printf 'one\\ntwo'; echo noise >&2; exit 3"};
    const auto run = run_capture("sh", arguments);
    ASSERT_TRUE(run.has_value()) << run.error().message();
    EXPECT_EQ(run->output, "one\ntwo");
    EXPECT_EQ(run->exit_status, 3);

    // A program that cannot be found is an error, not a run with a status such as the 127 a shell
    // would give.
    const auto missing = run_capture("quillmar-no-such-program", {});
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

TEST(ProgramExists, FindsWhatStartingWouldFind) {
    EXPECT_TRUE(program_exists("sh"));
    EXPECT_FALSE(program_exists("quillmar-no-such-program"));
    EXPECT_TRUE(program_exists("/bin/sh"));
    // A folder exists and may even have execute permission, yet it cannot be started.
    EXPECT_FALSE(program_exists("/"));
}

// Children of this process that have ended and wait to be reaped.
int zombie_children() {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "stat");
        std::stringstream stat;
        stat << file.rdbuf();
        const std::string text = stat.str();
        // A process name may itself hold spaces and parentheses, so the fields are taken from
        // after the last ')'. In "12 (a) b) Z 7" that leaves "Z 7": state Z, parent 7.
        const std::size_t close = text.rfind(')');
        // An entry with no readable stat, or a process that ended meanwhile, gives empty text and
        // is passed over.
        if (close == std::string::npos) continue;
        std::istringstream fields(text.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        fields >> state >> parent;
        if (state == 'Z' && parent == ::getpid()) ++count;
    }
    return count;
}

TEST(ReleasedChild, IsReapedAtTheNextProcessCall) {
    auto child = start_program("true");
    ASSERT_TRUE(child.has_value()) << child.error().message();
    child->release();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The wait polls /proc directly, because a call into the process functions could reap the
    // child before it was seen as a zombie.
    while (zombie_children() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(zombie_children(), 1);
    // The name matches no process; the call is made for the reaping it does on the way.
    ASSERT_TRUE(list_processes_named("quillmar-no-such-program").has_value());
    EXPECT_EQ(zombie_children(), 0);
}

TEST(ProcessStartTime, FallsBetweenTheMomentsAroundTheStartToAClockTick) {
    using namespace std::chrono;
    const auto wall_clock = [] {
        return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
    };
    const std::int64_t before = wall_clock();
    // The child only pauses, so it is still alive when its start time is read, and the kill below
    // ends it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::int64_t after = wall_clock();
    const auto started = process_start_time(static_cast<ProcessId>(child));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(started.has_value()) << started.error().message();
    // Rounded down to a tick of 1/100 s; a millisecond more for the clocks.
    constexpr std::int64_t k_tick_ns = 11'000'000;
    // Rounding down can only make the start look earlier, so the lower bound gets 11 ms of slack
    // and the upper bound 1 ms.
    EXPECT_GE(*started, before - k_tick_ns);
    EXPECT_LE(*started, after + 1'000'000);

    // The child was reaped by waitpid; as a mere zombie it would still have an entry in /proc.
    const auto gone = process_start_time(static_cast<ProcessId>(child));
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error(), std::errc::no_such_process);
}

}  // namespace
}  // namespace quillmar::platform
