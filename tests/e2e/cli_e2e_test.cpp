// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "cli/version.hpp"
#include "process_runner.hpp"
#include "pty_runner.hpp"
#include "temp_home.hpp"

namespace quillmar::testing {
namespace {

class CliTest : public ::testing::Test {
protected:
    RunResult run(const std::vector<std::string>& arguments) {
        return run_program(
            program_path("QUILLMAR_BIN"), arguments,
            {.environment = {{"HOME", home.path().string()}, {"PATH", "/nonexistent"}},
             .input = {}});
    }
    TempHome home;
};

TEST_F(CliTest, HelpAndVersionGoToStandardErrorAndTouchNothing) {
    const RunResult help = run({"help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out, "");
    EXPECT_EQ(help.err.size(), 629u);
    EXPECT_EQ(help.err.substr(0, 40), "'quillmar hunt' command to start engine\n");
    EXPECT_EQ(help.err.substr(help.err.size() - 46),
              "'quillmar snapshot-rate' to set snapshot rate\n");

    const RunResult version = run({"version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, "");
    EXPECT_EQ(version.err, std::string(cli::VERSION_TEXT) + "\n");

    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST_F(CliTest, ParserOutcomesAndStatuses) {
    const RunResult none = run({});
    EXPECT_NE(none.exit_status, 0);
    EXPECT_NE(none.err.find("Engine commands"), std::string::npos);

    const RunResult flag = run({"--version"});
    EXPECT_EQ(flag.exit_status, 0);
    EXPECT_EQ(flag.out, "quillmar " + std::string(cli::k_application_version) + "\n");

    const RunResult bad = run({"setup", "--port", "65536"});
    EXPECT_NE(bad.exit_status, 0);
    EXPECT_NE(bad.err.find("number too large to fit in target type"), std::string::npos);
}

TEST_F(CliTest, SecretsArePlainAndDiffer) {
    const RunResult first = run({"generate-new-secret"});
    const RunResult second = run({"generate-new-secret"});
    for (const RunResult* r : {&first, &second}) {
        EXPECT_EQ(r->exit_status, 0);
        EXPECT_EQ(r->out, "");
        ASSERT_EQ(r->err.size(), 45u);
        EXPECT_EQ(r->err.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
                  44u);
    }
    EXPECT_NE(first.err, second.err);
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

TEST_F(CliTest, PlainTextsStayPlainOnAColourTerminal) {
    const std::map<std::string, std::string> env{{"HOME", home.path().string()},
                                                 {"TERM", "xterm-256color"}};
    const PtyResult styled = run_in_pty(program_path("QUILLMAR_BIN"), {"generate-new-secret"},
                                        {.environment = env, .script = {}});
    EXPECT_EQ(styled.exit_status, 0);
    EXPECT_EQ(styled.terminal.size(), 46u);  // 44 characters, CR LF from the terminal

    const PtyResult plain =
        run_in_pty(program_path("QUILLMAR_BIN"), {"version"}, {.environment = env, .script = {}});
    EXPECT_EQ(plain.terminal, std::string(cli::VERSION_TEXT) + "\r\n");
}

}  // namespace
}  // namespace quillmar::testing
