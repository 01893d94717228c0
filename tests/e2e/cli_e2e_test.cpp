// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/subcommands.hpp"
#include "cli/texts.hpp"
#include "cli/version.hpp"
#include "file_bytes.hpp"
#include "process_runner.hpp"
#include "pty_runner.hpp"
#include "temp_home.hpp"

namespace quillmar::testing {
namespace {

// What a production secret is made of.
constexpr std::string_view k_secret_characters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Gives each test its own temporary home, since GoogleTest builds a new fixture for every test.
// run passes that home and a PATH that leads nowhere, so the outcome does not lean on programs
// installed on the machine, and it sends no input.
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

// Both commands must leave standard output empty. The check of the home comes after both runs, so
// a settings file or directory created by either one fails the test.
TEST_F(CliTest, HelpAndVersionGoToStandardErrorAndTouchNothing) {
    const RunResult help = run({"help"});
    EXPECT_EQ(help.exit_status, 0);
    EXPECT_EQ(help.out, "");
    // The whole guide is compared, so a change to its wording or order must be made here too.
    EXPECT_EQ(help.err,
              "'quillmar hunt' command to start engine\n"
              "'quillmar home' to stop engine\n"
              "'quillmar console' to call console\n"
              "'quillmar setup' to set host and port\n"
              "'quillmar create-superowner' to create superowner\n"
              "'quillmar expiration-check' to set expiration check interval\n"
              "'quillmar default-permits' to set default permits\n"
              "'quillmar version' to show version\n"
              "'quillmar tls-paths' to set TLS certificate and key\n"
              "'quillmar generate-new-secret' to generate new production secret\n"
              "'quillmar disable-reports' to disable reporting issues and bugs\n"
              "'quillmar enable-reports' to enable reporting issues and bugs\n"
              "'quillmar snapshot-rate' to set snapshot rate\n");

    const RunResult version = run({"version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out, "");
    EXPECT_EQ(version.err, std::string(cli::VERSION_TEXT) + "\n");

    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

// Covers three ways a run can end in the argument parser: no subcommand and a bad value both exit
// with 2, while a request for information exits with 0.
TEST_F(CliTest, ParserOutcomesAndStatuses) {
    const RunResult none = run({});
    EXPECT_EQ(none.exit_status, 2);
    EXPECT_NE(none.err.find("Engine commands"), std::string::npos);

    const RunResult flag = run({"--version"});
    EXPECT_EQ(flag.exit_status, 0);
    // The flag answers on standard output, unlike the version subcommand, which writes a different
    // text to standard error.
    EXPECT_EQ(flag.out, "quillmar " + std::string(cli::k_application_version) + "\n");

    // One more than 65535, the largest value of a 16-bit port, so it is the smallest number that
    // must be refused.
    const RunResult bad = run({"setup", "--port", "65536"});
    EXPECT_EQ(bad.exit_status, 2);
    EXPECT_NE(bad.err.find("number too large to fit in target type"), std::string::npos);
}

TEST_F(CliTest, SecretsArePlainAndDiffer) {
    const RunResult first = run({"generate-new-secret"});
    const RunResult second = run({"generate-new-secret"});
    for (const RunResult* r : {&first, &second}) {
        EXPECT_EQ(r->exit_status, 0);
        EXPECT_EQ(r->out, "");
        // 44 characters of secret and one line feed.
        ASSERT_EQ(r->err.size(), 45u);
        // The first character outside the set must be at index 44, the line feed itself; an escape
        // sequence or punctuation in the secret would be found earlier.
        EXPECT_EQ(r->err.find_first_not_of(k_secret_characters), 44u);
    }
    // With 62 choices for each of 44 characters, two equal secrets mean a generator that repeats
    // itself, not chance.
    EXPECT_NE(first.err, second.err);
    // The secret is only shown: neither run may leave it in the home.
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}

// Runs on a pseudo-terminal with a TERM that allows colour, where styling would show up if these
// texts had any. The tests above capture the output without a terminal and could not notice it.
TEST_F(CliTest, PlainTextsStayPlainOnAColourTerminal) {
    const std::map<std::string, std::string> env{{"HOME", home.path().string()},
                                                 {"TERM", "xterm-256color"}};
    const PtyResult styled = run_in_pty(program_path("QUILLMAR_BIN"), {"generate-new-secret"},
                                        {.environment = env, .script = {}});
    EXPECT_EQ(styled.exit_status, 0);
    // 44 letters and digits, no escape sequence, CR LF from the terminal.
    ASSERT_EQ(styled.terminal.size(), 46u);
    // An escape sequence would put its ESC byte before index 44.
    EXPECT_EQ(styled.terminal.find_first_not_of(k_secret_characters), 44u);
    EXPECT_EQ(styled.terminal.substr(44), "\r\n");

    const PtyResult plain =
        run_in_pty(program_path("QUILLMAR_BIN"), {"version"}, {.environment = env, .script = {}});
    // The terminal turns the line feed into CR LF, hence the different ending from the earlier
    // version test.
    EXPECT_EQ(plain.terminal, std::string(cli::VERSION_TEXT) + "\r\n");
}

// A new row of the subcommand table must reach every place a person looks.
TEST_F(CliTest, EverySubcommandIsNamedInTheHelpsAndTheReadme) {
    // `help`'s guide is a fixed text that names neither itself nor the later additions.
    const std::set<std::string_view> not_in_guide{"help", "status", "restart", "settings"};
    std::set<std::string> guide;
    std::istringstream guide_lines{std::string(cli::HELP_TEXT)};
    for (std::string line; std::getline(guide_lines, line);) {
        // Stops the test at a malformed line, because the cut below relies on this prefix of 10
        // characters.
        ASSERT_TRUE(line.starts_with("'quillmar ")) << line;
        // For "'quillmar hunt' command to start engine" the name starts at index 10 and the
        // closing quote is at 14, which leaves the 4 characters of "hunt".
        guide.insert(line.substr(10, line.find('\'', 10) - 10));
    }
    const std::string parser_help = run({"--help"}).out;
    const std::string readme = read_file_bytes(QUILLMAR_README);

    std::set<std::string> in_table;
    for (const cli::Subcommand& row : cli::subcommands()) {
        const std::string name(row.name);
        in_table.insert(name);
        // Checks both directions: a name outside the exceptions must be in the guide, and an
        // exception must be absent from it. A new subcommand therefore needs either a line in the
        // guide or an entry in not_in_guide.
        EXPECT_EQ(guide.contains(name), !not_in_guide.contains(name)) << name;
        // The line feed, the indent and the space after the name tie the match to a whole entry,
        // so a mention in running text or a longer name with the same start does not count.
        EXPECT_NE(parser_help.find("\n  " + name + " "), std::string::npos) << name;
        EXPECT_NE(readme.find("`" + name + "`"), std::string::npos) << name;
    }
    // The loop above sees only names in the table; this one catches a guide line left behind after
    // its subcommand was removed or renamed.
    for (const std::string& name : guide)
        EXPECT_TRUE(in_table.contains(name)) << name;
}

}  // namespace
}  // namespace quillmar::testing
