// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cerrno>
#include <sstream>

#include "term/credentials.hpp"

namespace quillmar::term {
namespace {

// Keeps what standard output held at its last flush.
class FlushRecorder : public std::stringbuf {
public:
    std::string flushed;

protected:
    int sync() override {
        flushed = str();
        return 0;
    }
};

// Notes what had been flushed to standard output when the line was read.
class ObservingReader final : public LineReader {
public:
    ObservingReader(LineReader& inner, const FlushRecorder& out) : m_inner(inner), m_out(out) {}
    std::expected<std::string, LineFailure> read_line() override {
        flushed_before_read = m_out.flushed;
        return m_inner.read_line();
    }
    std::optional<std::string> flushed_before_read;

private:
    LineReader& m_inner;
    const FlushRecorder& m_out;
};

// What the terminal gives: the typed password, or a failure (null).
struct Hidden {
    const char* typed;
    bool shows_prompt = true;  // false: fails before any prompt, as without a terminal
};

struct Outcome {
    std::string result;  // "[user][password]" or "error: text"
    std::string out;
    std::string err;
    std::optional<std::string> flushed_before_read;
    bool hidden_called = false;
};

Outcome prompt(bool superowner, bool colour, const std::string& input, const Hidden& hidden) {
    FlushRecorder out_buffer;
    std::ostream out(&out_buffer);
    std::ostringstream err;
    Output output(out, err, colour);
    std::istringstream in(input);
    StreamLineReader lines(in);
    ObservingReader observed(lines, out_buffer);
    Outcome outcome;
    const auto credentials = prompt_credentials(
        superowner, output, observed,
        [&](const std::function<void()>& show) -> std::expected<std::string, std::error_code> {
            outcome.hidden_called = true;
            if (hidden.shows_prompt) show();
            if (!hidden.typed) return std::unexpected(std::make_error_code(std::errc::io_error));
            return std::string(hidden.typed);
        });
    outcome.result = credentials ? "[" + credentials->username + "][" + credentials->password + "]"
                                 : "error: " + credentials.error().text;
    outcome.out = out_buffer.str();
    outcome.err = err.str();
    outcome.flushed_before_read = observed.flushed_before_read;
    return outcome;
}

const std::string k_plain_entered = "password: ********\n";
const std::string k_plain_failed = "password: \n";
const std::string k_no_password = "error: Failed to read password";

TEST(PromptCredentials, LabelFlushUserNameAndPassword) {
    struct Case {
        bool superowner;
        bool colour;
        std::string input;
        Hidden hidden;
        std::string result;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {true,
         false,
         "  alice \r\n",
         {" pa ss "},
         "[alice][ pa ss ]",
         "superowner: ",
         k_plain_entered},
        {false,
         true,
         "bob\nnext\n",
         {"x"},
         "[bob][x]",
         "\x1b[1musername: \x1b[0m",
         "\x1b[33m>\x1b[0m \x1b[1mpassword\x1b[0m: "
         "\r\x1b[2K\x1b[32m>\x1b[0m \x1b[1mpassword\x1b[0m: ********\n"},
        {false,
         false,
         "\t\xe2\x80\x83"
         "carol\xc2\xa0\n",
         {""},
         "[carol][]",
         "username: ",
         k_plain_entered},
        // End of input is an empty name, and the password is still asked.
        {false, false, "", {"pw"}, "[][pw]", "username: ", k_plain_entered},
        {false, false, "\n", {"pw"}, "[][pw]", "username: ", k_plain_entered},
        // No terminal: nothing shown, the name read is dropped.
        {true, false, "alice\n", {nullptr, false}, k_no_password, "superowner: ", ""},
        // The terminal fails after the prompt: its line is ended.
        {true, false, "alice\n", {nullptr}, k_no_password, "superowner: ", k_plain_failed},
        {true, false, "alice\n", {"\xff"}, k_no_password, "superowner: ", k_plain_failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input '" << c.input << "'");
        const Outcome got = prompt(c.superowner, c.colour, c.input, c.hidden);
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.out, c.out);
        EXPECT_EQ(got.flushed_before_read, c.out);
        EXPECT_EQ(got.err, c.err);
    }
}

TEST(PromptCredentials, UnreadableUserNameStopsBeforeThePassword) {
    const Outcome got = prompt(false, false, "\xff\xfe\n", {"never"});
    EXPECT_EQ(got.result, "error: stream did not contain valid UTF-8");
    EXPECT_FALSE(got.hidden_called);
    EXPECT_EQ(got.err, "");
}

TEST(PromptCredentials, FailedFlushStopsBeforeReading) {
    std::ostringstream out, err;
    out.setstate(std::ios::badbit);
    Output output(out, err, false);
    std::istringstream in("alice\n");
    StreamLineReader lines(in);
    bool hidden_called = false;
    errno = 0;  // a stream that fails without a system error
    const auto got = prompt_credentials(false, output, lines, [&](const std::function<void()>&) {
        hidden_called = true;
        return std::expected<std::string, std::error_code>("pw");
    });
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().failure, CredentialsFailure::output);
    EXPECT_EQ(got.error().text, k_flush_failed_text);
    EXPECT_FALSE(hidden_called);
    EXPECT_EQ(lines.read_line(), "alice");  // the input is left for whoever reads next
}

// The remembered name goes inside the specified label's shape, and a control
// character typed into it is shown, not obeyed.
TEST(PromptCredentials, OfferedLabelKeepsTheLabelsShape) {
    EXPECT_EQ(offered_label(true, "root"), "superowner [root]: ");
    EXPECT_EQ(offered_label(false, "alice"), "username [alice]: ");
    EXPECT_EQ(offered_label(false, "a\x1b[2Jb"), "username [a\\u{1b}[2Jb]: ");
}

}  // namespace
}  // namespace quillmar::term
