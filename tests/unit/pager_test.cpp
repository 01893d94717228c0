// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "file_bytes.hpp"
#include "platform/pager.hpp"
#include "temp_home.hpp"
#include "term/pager.hpp"

namespace quillmar {
namespace {

// Checks the choice of a pager command, then a real pager process. pager_command decides from two
// optional settings and a callback that yields the installed pager; the first setting wins when
// set, even if blank, and a blank choice means no pager. PagerProcess is started with a shell
// command, fed through write and ended with finish, after which the files the command wrote can be
// read.
TEST(PagerCommand, TheOwnVariableThenPagerThenWhatIsInstalled) {
    // Neither lambda captures anything and both return the same type, so the conditional
    // expression in the loop can turn them into one function pointer type.
    const auto less = [] { return std::optional<std::string>("less -FRX"); };
    const auto none = [] { return std::optional<std::string>(); };
    const struct {
        std::optional<std::string> own;
        std::optional<std::string> pager;
        bool less_installed;
        std::optional<std::string> command;
    } cases[] = {
        {std::nullopt, std::nullopt, true, "less -FRX"},
        {std::nullopt, std::nullopt, false, std::nullopt},
        {"most -s", "less", true, "most -s"},
        {std::nullopt, "more", true, "more"},
        {"", "less", true, std::nullopt},  // the way to say "no pager"
        {" \t", "less", true, std::nullopt},
        {std::nullopt, "", true, std::nullopt},
        {"less -R", "", false, "less -R"},
    };
    for (const auto& c : cases) {
        const term::PagerEnvironment env{.own_pager = c.own, .pager = c.pager};
        EXPECT_EQ(term::pager_command(env, c.less_installed ? less : none), c.command)
            << c.own.value_or("(unset)") << " / " << c.pager.value_or("(unset)");
    }
}

// The pager takes its time before it reads: finish waits until it is done.
// A withheld variable does not reach it.
TEST(PagerProcess, GetsEveryByteAndIsWaitedForButNoWithheldVariable) {
    const testing::TempHome folder;
    const auto record = folder.path() / "record";
    const auto seen = folder.path() / "seen";
    ASSERT_EQ(::setenv("QUILLMAR_TEST_SECRET", "s3cret", 1), 0);
    const std::string_view withheld[] = {"QUILLMAR_TEST_SECRET"};
    // The shell writes `unset` only when the variable is missing; an empty one would leave a blank
    // line. The sleep holds back cat, so a finish that did not wait would find `record` missing or
    // short.
    auto pager =
        platform::PagerProcess::start("echo \"${QUILLMAR_TEST_SECRET-unset}\" > '" + seen.string() +
                                          "'; sleep 0.2; cat > '" + record.string() + "'",
                                      withheld);
    ::unsetenv("QUILLMAR_TEST_SECRET");
    // Checked only after the variable is removed, because a failed ASSERT returns at once and
    // would leave it set for later tests.
    ASSERT_TRUE(pager.has_value()) << pager.error().message();
    std::string text;
    // A million bytes are more than a pipe holds by default, so write has to carry on through a
    // pipe that fills while the pager sleeps.
    for (int i = 0; text.size() < 1'000'000; ++i)
        text += "line " + std::to_string(i) + "\n";
    EXPECT_TRUE(pager->write(text));
    pager->finish();
    EXPECT_EQ(testing::read_file_bytes(record), text);
    EXPECT_EQ(testing::read_file_bytes(seen), "unset\n");
}

std::atomic<int> g_interrupts{0};
void count_interrupt(int) { ++g_interrupts; }

// The pager has quit before reading: writing finds its input closed, which
// neither ends this process nor is reported beyond `write`'s false. An
// interrupt meanwhile is the pager's; afterwards ours again.
TEST(PagerProcess, QuittingEarlyIsNoFailureAndTheInterruptIsThePagersWhileItRuns) {
    // The word `struct` is needed here, since sigaction is also the name of a function.
    struct sigaction counting {};
    counting.sa_handler = count_interrupt;
    sigemptyset(&counting.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGINT, &counting, &before), 0);
    g_interrupts = 0;
    {
        auto pager = platform::PagerProcess::start("true");
        ASSERT_TRUE(pager.has_value()) << pager.error().message();
        ::kill(::getpid(), SIGINT);
        const std::string piece(1 << 16, 'x');
        bool open = true;
        // The first pieces may still go into the pipe before `true` has exited, so write is
        // repeated until it reports the closed input, at most 1000 times.
        for (int i = 0; i < 1000 && open; ++i)
            open = pager->write(piece);
        EXPECT_FALSE(open);
        EXPECT_FALSE(pager->write(piece));
        pager->finish();
    }
    EXPECT_EQ(g_interrupts, 0);
    ::kill(::getpid(), SIGINT);
    // Exactly one: the handler is back in force, and the earlier interrupt was dropped, not held
    // back for later.
    EXPECT_EQ(g_interrupts, 1);
    ::sigaction(SIGINT, &before, nullptr);
}

}  // namespace
}  // namespace quillmar
