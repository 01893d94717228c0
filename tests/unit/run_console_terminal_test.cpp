// SPDX-License-Identifier: Apache-2.0
// The console as a person at a terminal meets it: a line editor that draws
// its prompts, Ctrl-C, help and quit. Piped input keeps the plain cycle
// (run_console_test.cpp).

#include <gtest/gtest.h>

#include <sstream>

#include "console/run_console.hpp"
#include "console_services_stand_in.hpp"

namespace quillmar::console {
namespace {

using Typed = std::expected<std::string, term::LineFailure>;
const Typed k_ctrl_c = std::unexpected(term::LineFailure::interrupted);

// What a person types at a line editor, one answer a prompt; the prompts it
// drew are noted, "[command]" marking those whose lines may be recalled.
class TypingReader final : public term::LineReader {
public:
    explicit TypingReader(std::vector<Typed> typed) : m_typed(std::move(typed)) {}
    Typed read_line() override { return read_prompted({}); }
    bool draws_prompt() const override { return true; }
    Typed read_prompted(const term::LinePrompt& prompt) override {
        prompts.push_back(std::string(prompt.text) + (prompt.command ? "[command]" : ""));
        if (m_next == m_typed.size()) return std::unexpected(term::LineFailure::end_of_input);
        return m_typed[m_next++];
    }

    std::vector<std::string> prompts;

private:
    std::vector<Typed> m_typed;
    std::size_t m_next = 0;
};

class RecordingSession final : public TerminalSession {
public:
    void command_read(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

struct Session {
    bool ended_well = false;
    std::string out;
    std::string err;  // after the greeting
    std::vector<std::string> prompts;
    std::vector<std::string> sent;
    std::vector<std::string> read;  // command lines handed to the session
};

Session run(std::vector<Typed> typed, std::vector<std::optional<std::string>> passwords = {},
            SendOutcome outcome = SendOutcome::accepted) {
    std::ostringstream out, err;
    term::Output output(out, err, false);
    TypingReader lines(std::move(typed));
    // The real credential prompts on the typing reader; the hidden password
    // is one of `passwords` in turn (nothing: Ctrl-C there).
    StandInServices services;
    std::size_t next_password = 0;
    services.on_prompt = [&](bool superowner) {
        return term::prompt_credentials(
            superowner, output, lines,
            [&](const std::function<void()>& show) -> std::expected<std::string, std::error_code> {
                show();
                const auto password = passwords.at(next_password++);
                if (!password)
                    return std::unexpected(std::make_error_code(std::errc::operation_canceled));
                return *password;
            });
    };
    services.on_send = [outcome](const net::Request&) { return outcome; };
    RecordingSession terminal;
    Session session;
    session.ended_well = run_console(output, lines, services, {}, &terminal);
    session.out = out.str();
    session.err = err.str().substr(err.str().find('\n') + 1);
    session.prompts = std::move(lines.prompts);
    session.sent = services.sent();
    session.read = std::move(terminal.lines);
    return session;
}

const std::string k_prompt = "quillmar> [command]";
const std::string k_list_owners = R"({"raw": ["list-owners"], "credentials": ["root", "pw"]})";
const std::string k_mask = "password: ********\n";

TEST(ConsoleAtATerminal, CtrlCGivesUpTheLineThePromptOrTheExtraLineNotTheSession) {
    const Session s =
        run({k_ctrl_c, "list-owners", k_ctrl_c, "list-owners", "root", "whitelist-sharding_nodes",
             "root", k_ctrl_c, "list-owners", "root", "exit"},
            {std::nullopt, "pw", "pw"});
    EXPECT_TRUE(s.ended_well);
    EXPECT_EQ(s.prompts,
              (std::vector<std::string>{
                  k_prompt, k_prompt, "superowner: ", k_prompt, "superowner: ", k_prompt,
                  "superowner: ", "List of nodes: ", k_prompt, "superowner: ", k_prompt}));
    EXPECT_EQ(s.sent, std::vector<std::string>{k_list_owners})
        << "nothing of the given-up commands";
    EXPECT_EQ(s.err, "password: \n" + k_mask + k_mask) << "a given-up password ends its line";
}

TEST(ConsoleAtATerminal, AMistypedUserNameGivesUpTheCommandWithItsError) {
    const Session s = run(
        {"list-owners", std::unexpected(term::LineFailure::invalid_utf8), "list-owners", "root"},
        {"pw"});
    EXPECT_TRUE(s.ended_well);
    EXPECT_EQ(s.err, "Error: stream did not contain valid UTF-8\n" + k_mask);
    EXPECT_EQ(s.sent, std::vector<std::string>{k_list_owners});
}

TEST(ConsoleAtATerminal, TheExtraPromptsLastLineIsDrawnByTheEditor) {
    const Session s = run({"allow-sharding", "root", "  dns.example  "}, {"pw"});
    EXPECT_EQ(s.prompts, (std::vector<std::string>{k_prompt, "superowner: ", "", k_prompt}));
    EXPECT_EQ(s.err,
              "You will allow data distribution across the network for this node. Please provide "
              "superowner credentials\n\n" +
                  k_mask +
                  "Discover nodes (put address of DNS discovery server or address of the "
                  "particular node to discover): \n");
    EXPECT_EQ(s.sent,
              std::vector<std::string>{
                  R"({"raw": ["allow-sharding", "dns.example"], "credentials": ["root", "pw"]})"});
}

TEST(ConsoleAtATerminal, HelpAndQuitAndWhatIsHandedOnForRecall) {
    const Session s = run({"bogus", "lgout", "help grant-to", "help nothing", "  quit now"});
    EXPECT_TRUE(s.ended_well);
    EXPECT_EQ(s.out,
              "grant-to username <name> store <store>\n  Give an owner access to a store\n"
              "  Asks for the superowner's user name and password.\n");
    EXPECT_EQ(
        s.err,
        "Command is not recognized\nType `help` to list the commands\n"
        "Command is not recognized\nDid you mean `logout`?\nType `help` to list the commands\n"
        "Command is not recognized\n");
    EXPECT_EQ(s.read, (std::vector<std::string>{"help grant-to", "help nothing", "  quit now"}));
}

// The engine judges the words: a line the table finds wrong is asked for and
// sent like any other, and only once the engine calls it invalid does the
// table say which word it finds wrong. A line that fits the table gets no
// such hint; one the engine takes gets none either.
TEST(ConsoleAtATerminal, TheEngineJudgesTheWordsAndTheHintFollowsItsRefusal) {
    const std::vector<Typed> typed{"create-store stor y",  "root", "setup port 70000",
                                   "create-store store s", "root", "exit"};
    const Session refused = run(typed, {"pw", "pw"}, SendOutcome::invalid_request);
    EXPECT_TRUE(refused.ended_well);
    EXPECT_EQ(refused.prompts, (std::vector<std::string>{k_prompt, "superowner: ", k_prompt,
                                                         k_prompt, "superowner: ", k_prompt}));
    EXPECT_EQ(refused.sent,
              (std::vector<std::string>{
                  R"({"raw": ["create-store", "stor", "y"], "credentials": ["root", "pw"]})",
                  R"({"raw": ["setup", "port", "70000"], "credentials": []})",
                  R"({"raw": ["create-store", "store", "s"], "credentials": ["root", "pw"]})"}));
    EXPECT_EQ(refused.err, k_mask +
                               "Unknown keyword `stor`, did you mean `store`?\n"
                               "Usage: create-store store <store>\n"
                               "`port` must be between 0 and 65535\n"
                               "Usage: setup [host <host>] [port <port>]\n" +
                               k_mask)
        << "no hint for the line that fits";

    for (const SendOutcome other : {SendOutcome::accepted, SendOutcome::failed}) {
        const Session s = run(typed, {"pw", "pw"}, other);
        EXPECT_EQ(s.sent.size(), 3u);
        EXPECT_EQ(s.err, k_mask + k_mask) << "no hint without the engine's refusal";
    }
}

}  // namespace
}  // namespace quillmar::console
