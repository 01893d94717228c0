// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "process_runner.hpp"
#include "pty_runner.hpp"

namespace quillmar::testing {
namespace {

// Runs a small probe program as a separate process and judges it by its exit status and by what
// reached the terminal. Each terminal test gives the pseudo-terminal runner a script of pairs, a
// prompt and the keys typed in answer to it. The probe reports the password in hexadecimal, so a
// test can look for the plain text, which must not appear, and for the hexadecimal form, which
// proves what was read. The last test takes the terminal away and expects a failure instead.
const std::string k_password = "s3cret";
// The bytes of k_password in lower-case hexadecimal: `s` is 73, `3` is 33, `c` is 63, and so on.
// Change both constants together.
const std::string k_password_hex = "733363726574";

std::string probe() { return QUILLMAR_CREDENTIALS_PROBE; }

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(CredentialsOnATerminal, PasswordHiddenMaskShownUserNameRead) {
    struct Case {
        std::string term;
        std::string form;
        std::string label;  // as it reaches the terminal
    };
    const Case cases[] = {
        {"xterm-256color", "superowner", "\x1b[1msuperowner: \x1b[0m"},
        {"dumb", "owner", "username: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        // The name is typed with spaces on both sides, yet the probe must report `[alice]`, so
        // this also checks trimming. Each answer ends in `\r`, the byte the Enter key sends.
        const PtyResult result =
            run_in_pty(probe(), {c.form},
                       {.environment = {{"TERM", c.term}},
                        .script = {{c.label, "  alice \r"}, {"password", k_password + "\r"}}});
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(contains(result.terminal, "alice"));  // the name is echoed as typed
        // The probe prints the password only in hexadecimal, so the plain text could get here only
        // by being echoed.
        EXPECT_FALSE(contains(result.terminal, k_password)) << result.terminal;
        EXPECT_TRUE(contains(result.terminal, "********"));
        EXPECT_TRUE(
            contains(result.terminal, "user=[alice] password-hex=[" + k_password_hex + "]"));
        // Comparing two booleans checks both directions: styling must be present on xterm-256color
        // and absent on dumb.
        EXPECT_EQ(contains(result.terminal, "\x1b"), c.term != "dumb");
    }
}

TEST(CredentialsOnATerminal, PasswordComesFromTheControllingTerminalWhenInputIsPiped) {
    // Standard input is the pipe from printf, so the name comes from there while the password is
    // typed on the terminal. The pipeline's status is that of its last command, the probe.
    const PtyResult result = run_in_pty("/bin/sh", {"-c", "printf ' bob \\n' | \"$PROBE\" owner"},
                                        {.environment = {{"TERM", "dumb"}, {"PROBE", probe()}},
                                         .script = {{"password: ", k_password + "\r"}}});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(contains(result.terminal, k_password));
    EXPECT_TRUE(contains(result.terminal, "user=[bob] password-hex=[" + k_password_hex + "]"));
}

// The casts matter where char is signed: a byte such as 0xc3 would otherwise be negative and index
// outside the digits. With them it gives `c3`.
std::string hex(const std::string& bytes) {
    std::string out;
    constexpr std::string_view digits = "0123456789abcdef";
    for (const char c : bytes) {
        out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(digits[static_cast<unsigned char>(c) & 0xF]);
    }
    return out;
}

// The hidden answer is read whole, however long, and the terminal's editing
// keys still do what they do on a normal line.
TEST(CredentialsOnATerminal, AHiddenAnswerOfAnyLengthAndItsEditingKeys) {
    std::string long_password;
    // More than the 4096 bytes Linux keeps for one line in the terminal's normal line mode, so
    // reading a single such line would cut the password short.
    for (int i = 0; long_password.size() < 6000; ++i)
        long_password += static_cast<char>('a' + i % 26);
    // Literals are split after `\x7f` where a `c` follows, because a hex escape swallows every hex
    // digit after it. In the Ctrl-D row the first Ctrl-D hands over `sent`, so the two erases find
    // nothing to remove. `more` is handed over next, and the last Ctrl-D, on an empty line, ends
    // the answer: `sentmore`.
    const struct {
        std::string typed;
        std::string password;
    } cases[] = {
        {long_password + "\r", long_password},
        {"abX\x7f"
         "c\r",
         "abc"},  // erase
        {"ab\xc3\xa9\x7f"
         "c\r",
         "abc"},                                       // erase takes a whole character
        {"wrong\x15right\r", "right"},                 // kill
        {"one two\x17three\r", "one three"},           // word erase
        {"sent\x04\x7f\x7fmore\x04\x04", "sentmore"},  // Ctrl-D hands over, then ends
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.substr(0, 20));
        const PtyResult result =
            run_in_pty(probe(), {"owner"},
                       {.environment = {{"TERM", "dumb"}},
                        .script = {{"username: ", "alice\r"}, {"password: ", c.typed}}});
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_TRUE(contains(result.terminal, "password-hex=[" + hex(c.password) + "]"));
    }
}

// stty writes `-echo` when echo is off, beside settings whose names merely start the same way,
// such as `-echonl`. The spaces in the pattern and around the output make it match the whole word
// only.
TEST(CredentialsOnATerminal, CtrlCAtThePasswordLeavesEchoOn) {
    // The shell survives the interrupt (it has a trap) and then asks the
    // terminal whether echo is on.
    const std::string script =
        "trap 'echo interrupted' INT; \"$PROBE\" owner; "
        "case \" $(stty -a) \" in *' -echo '*) echo 'echo is off';; *) echo 'echo is on';; esac";
    const PtyResult result = run_in_pty(
        "/bin/sh", {"-c", script},
        {.environment = {{"TERM", "dumb"}, {"PROBE", probe()}, {"PATH", "/usr/bin:/bin"}},
         .script = {{"username: ", "alice\r"}, {"password: ", "abc\x03"}}});
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(contains(result.terminal, "interrupted")) << result.terminal;
    EXPECT_TRUE(contains(result.terminal, "echo is on")) << result.terminal;
}

TEST(CredentialsWithoutATerminal, PasswordCannotBeRead) {
    // The `detached` argument makes the probe start a new session, which has no controlling
    // terminal. The name can still come from standard input, so its prompt is printed, and the
    // failure comes at the password.
    const RunResult result = run_program(probe(), {"owner", "detached"},
                                         {.environment = {{"TERM", "xterm"}}, .input = "alice\n"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, "username: ");
    EXPECT_EQ(result.err, "Error: Failed to read password\n");
}

}  // namespace
}  // namespace quillmar::testing
