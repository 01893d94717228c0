// SPDX-License-Identifier: Apache-2.0
// Answers and the console's help taller than the window, on a terminal 20
// rows high: through the pager the environment names (a recorder here, which
// appends what it reads to a file), never in pipes or files. A fake engine
// process runs, so none is started, and a scripted stand-in answers; they
// start engine processes, so CTest runs them one at a time.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "file_bytes.hpp"
#include "front_end_test.hpp"
#include "in_order.hpp"
#include "pty_runner.hpp"

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned short k_rows = 20;

// An answer whose payload is a list of `stores` names, one line each when
// printed.
std::string list_answer(int stores) {
    std::string payload;
    for (int i = 0; i < stores; ++i)
        payload += (i > 0 ? ",\"store-" : "\"store-") + std::to_string(i) + "\"";
    return R"({"status":true,"payload":[)" + payload + "]}\n";
}

const std::string k_tall_answer = list_answer(30);
const std::string k_short_answer = "{\"status\":true,\"payload\":\"fits\"}\n";

class PagerAtATerminal : public FrontEndTest {
protected:
    PagerAtATerminal()
        : FrontEndTest({.engine = EngineOnPath::fake,
                        .variables = {{"TERM", "xterm"}, {"NO_COLOR", "1"}},
                        .configured = false}) {}

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(FrontEndTest::SetUp());
        fake_engines.start_directly();
    }

    void serve(std::vector<std::string> answers) {
        server.emplace(std::move(answers));
        configure_port(server->port());
    }

    // A pager that appends what it reads to the record.
    std::string recorder() const { return "cat >> '" + record().string() + "'"; }
    fs::path record() const { return home.path() / "paged"; }
    std::string paged() const { return fs::exists(record()) ? read_file_bytes(record()) : ""; }

    PtyResult at_terminal(const std::vector<std::string>& arguments, const Environment& env,
                          const std::vector<PtyStep>& script = {},
                          bool separate_stderr = false) const {
        return run_in_pty(quillmar(), arguments,
                          {.environment = env,
                           .script = script,
                           .separate_stderr = separate_stderr,
                           .rows = k_rows,
                           .columns = 80});
    }

    std::optional<ScriptedServer> server;
};

// With colours on: the pager gets the very bytes the terminal gets when
// QUILLMAR_PAGER is set to nothing, whatever PAGER says.
TEST_F(PagerAtATerminal, ATallAnswerAndTheHelpGoThroughThePagerWhatFitsDoesNot) {
    serve({k_tall_answer, k_short_answer});
    const std::vector<PtyStep> script{{k_prompt, "enable-reports\r"},
                                      {k_prompt, "enable-reports\r"},
                                      {k_prompt, "help\r"},
                                      {k_prompt, "exit\r"}};
    Environment env = environment({{"PAGER", recorder()}});
    env.erase("NO_COLOR");
    const PtyResult session = at_terminal({"console"}, env, script);
    EXPECT_FALSE(session.timed_out) << session.terminal;
    EXPECT_EQ(session.exit_status, 0);
    const std::string shown = paged();
    expect_in_order(shown, {"Status: \x1b[32m\x1b[1mtrue\x1b[0m\n\x1b[1m[\n", "\"store-29\"\n]",
                            "Owners and access\n", "  quit\n      Leave the console\n"});
    EXPECT_EQ(shown.find("fits"), std::string::npos) << shown;
    EXPECT_EQ(session.terminal.find("store-0"), std::string::npos) << session.terminal;
    EXPECT_EQ(session.terminal.find("Owners and access"), std::string::npos);
    EXPECT_NE(session.terminal.find("\"fits\""), std::string::npos) << session.terminal;

    env["QUILLMAR_PAGER"] = "";
    serve({k_tall_answer, k_short_answer});
    const PtyResult unpaged = at_terminal({"console"}, env, script);
    EXPECT_FALSE(unpaged.timed_out) << unpaged.terminal;
    EXPECT_EQ(paged(), shown) << "nothing more was paged";
    const std::size_t help = shown.find("Owners and access");
    ASSERT_NE(help, std::string::npos);
    EXPECT_NE(unpaged.terminal.find(on_terminal(shown.substr(0, help))), std::string::npos)
        << unpaged.terminal;
    EXPECT_NE(unpaged.terminal.find(on_terminal(shown.substr(help))), std::string::npos);
}

// The subcommand's answer and the console's, wherever standard output or
// standard error is not the terminal.
TEST_F(PagerAtATerminal, OnlyWhereBothStreamsAreTheTerminal) {
    serve({k_tall_answer});
    const Environment env = environment({{"PAGER", recorder()}});
    const PtyResult paged_run = at_terminal({"enable-reports"}, env);
    EXPECT_EQ(paged_run.exit_status, 0) << paged_run.terminal;
    EXPECT_NE(paged().find("\"store-29\""), std::string::npos);
    EXPECT_EQ(paged_run.terminal.find("store-0"), std::string::npos) << paged_run.terminal;
    fs::remove(record());

    const PtyResult err_piped = at_terminal({"enable-reports"}, env, {}, true);
    EXPECT_NE(err_piped.err.find("\"store-29\""), std::string::npos) << err_piped.err;
    const PtyResult console_err_piped =
        at_terminal({"console"}, env, {{k_prompt, "help\r"}, {k_prompt, "exit\r"}}, true);
    EXPECT_NE(console_err_piped.terminal.find("Owners and access"), std::string::npos);
    const RunResult piped = run_program(program_path("QUILLMAR_BIN"), {"console"},
                                        {.environment = env, .input = "enable-reports\n"});
    EXPECT_NE(piped.err.find("\"store-29\""), std::string::npos) << piped.err;
    EXPECT_FALSE(fs::exists(record())) << paged();
}

// Nothing chosen: less with its options where it is found on PATH, else
// no pager at all.
TEST_F(PagerAtATerminal, WithoutAChoiceLessPagesWhereItIsInstalled) {
    serve({k_tall_answer});
    const fs::path bin = home.path() / "bin";
    fs::create_directories(bin);
    write_file_bytes(bin / "less", "#!/bin/sh\necho \"$@\" > '" + (home.path() / "args").string() +
                                       "'\n" + recorder() + "\n");
    fs::permissions(bin / "less", fs::perms::owner_all);
    const Environment env = environment();
    const std::string fake_engine_folder = env.at("PATH").substr(0, env.at("PATH").find(':'));

    const PtyResult with_less = at_terminal(
        {"enable-reports"}, environment({{"PATH", bin.string() + ":" + env.at("PATH")}}));
    EXPECT_EQ(with_less.exit_status, 0) << with_less.terminal;
    EXPECT_EQ(read_file_bytes(home.path() / "args"), "-FRX\n");
    EXPECT_NE(paged().find("\"store-29\""), std::string::npos);
    fs::remove(record());

    const PtyResult without =
        at_terminal({"enable-reports"}, environment({{"PATH", fake_engine_folder}}));
    EXPECT_EQ(without.exit_status, 0) << without.terminal;
    EXPECT_NE(without.terminal.find("\"store-29\""), std::string::npos) << without.terminal;
    EXPECT_FALSE(fs::exists(record()));
}

// A pager that ends before reading leaves the rest of a large answer unread:
// no error, no end of the console.
TEST_F(PagerAtATerminal, APagerThatQuitsAtOnceIsNoErrorAndTheConsoleGoesOn) {
    serve({list_answer(100000), k_short_answer});
    const PtyResult session = at_terminal(
        {"console"}, environment({{"QUILLMAR_PAGER", "true"}, {"PAGER", recorder()}}),
        {{k_prompt, "enable-reports\r"}, {k_prompt, "enable-reports\r"}, {k_prompt, "exit\r"}});
    EXPECT_FALSE(session.timed_out) << session.terminal;
    EXPECT_EQ(session.exit_status, 0);
    expect_in_order(session.terminal, {"enable-reports", "enable-reports", "\"fits\"", k_prompt});
    EXPECT_EQ(session.terminal.find("store-"), std::string::npos);
    EXPECT_EQ(session.terminal.find("rror"), std::string::npos) << session.terminal;
    EXPECT_FALSE(fs::exists(record()));
}

// Ctrl-C while the pager runs is the pager's: this one notes it and goes on
// a moment, and the console waits for it, then takes the next command. The
// pager leaves the terminal without echo; the console puts it back, as the
// next pager and the shell after the console find.
TEST_F(PagerAtATerminal, CtrlCInThePagerIsThePagersAndTheConsoleGoesOnAfterIt) {
    serve({k_tall_answer, k_tall_answer, k_short_answer});
    const std::string changed_terminal =
        "case \" $(stty -a </dev/tty) \" in *' -echo '*|*' -icanon '*) echo 'pager finds the "
        "terminal changed';; esac";
    Environment env =
        environment({{"PAGER", changed_terminal + "; trap 'echo pager-interrupted' INT; " +
                                   "stty -echo -icanon </dev/tty; " + recorder() +
                                   "; echo pager-waits; sleep 1; echo pager-done"},
                     {"QUILLMAR", program_path("QUILLMAR_BIN")}});
    const std::string shell =
        "trap 'echo interrupted' INT; \"$QUILLMAR\" console; echo \"status $?\"; "
        "case \" $(stty -a) \" in *' -echo '*|*' -icanon '*) echo 'terminal changed';; "
        "*) echo 'terminal as before';; esac";
    const PtyResult session = run_in_pty("/bin/sh", {"-c", shell},
                                         {.environment = env,
                                          .script = {{k_prompt, "enable-reports\r"},
                                                     {"pager-waits", k_ctrl_c},
                                                     {"pager-done", ""},
                                                     {k_prompt, "enable-reports\r"},
                                                     {"pager-done", ""},
                                                     {k_prompt, "enable-reports\r"},
                                                     {"\"fits\"", ""},
                                                     {k_prompt, k_ctrl_d}},
                                          .rows = k_rows,
                                          .columns = 80});
    EXPECT_FALSE(session.timed_out) << session.terminal;
    expect_in_order(session.terminal,
                    {"pager-waits", "pager-interrupted", "pager-done", k_prompt, "pager-waits",
                     "pager-done", k_prompt, "\"fits\"", "status 0", "terminal as before"});
    EXPECT_EQ(session.terminal.find("changed"), std::string::npos) << session.terminal;
    EXPECT_NE(paged().find("\"store-29\""), std::string::npos);
}

}  // namespace
}  // namespace quillmar::testing
