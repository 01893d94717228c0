// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "console/command_table.hpp"
#include "console/run_console.hpp"
#include "console_services_stand_in.hpp"

namespace quillmar::console {
namespace {

// What one console run leaves behind. `events` lists the engine calls in order, with each sent
// request as its text.
struct Session {
    bool ended_well = false;
    std::string out;
    std::string err;
    std::vector<std::string> events;
};

// Runs a whole console on piped input, each line of `input` answering one read, whether for a
// command or for an extra line. With `fail_prompt` each credential prompt fails as an unread
// password would; otherwise it answers with user `u` and password `p`.
Session run(const std::string& input, bool fail_prompt = false) {
    std::ostringstream out, err;
    std::istringstream in(input);
    term::Output output(out, err, false);
    term::StreamLineReader lines(in);
    // The prompts and sends leave a marker in the output streams, so the
    // tests see the order of every write and read.
    StandInServices services;
    services.on_prompt = [&](bool superowner) {
        // The marker is written before the result is chosen, so a failed prompt leaves its trace
        // too. It also shows which of the two prompt forms was asked for.
        output.out_text(superowner ? "<superowner>" : "<owner>");
        return fail_prompt ? unread_password() : PromptAnswer(term::Credentials{"u", "p"});
    };
    services.on_send = [&](const net::Request&) {
        // Goes to standard error, so its place among the notices there shows whether they came
        // before or after the send.
        output.err_text("<sent>");
        return SendOutcome::accepted;
    };
    Session session;
    session.ended_well = run_console(output, lines, services, {});
    session.out = out.str();
    session.err = err.str();
    // Moved out last, once the console has returned and nothing records events any more.
    session.events = std::move(services.events);
    return session;
}

const std::string greeting = "Enter your command or type 'exit' to quit:\n";

TEST(Console, StartsTheEngineGreetsAndPromptsUntilExit) {
    // Blank lines, with or without spaces, only bring a new prompt. `exit` is judged by its first
    // word, so `exit now` ends the console and `list-owners` is never read: three prompts, and no
    // event after the start.
    const Session s = run("\n \t \nexit now\nlist-owners\n");
    EXPECT_TRUE(s.ended_well);
    EXPECT_EQ(s.events, std::vector<std::string>{"start"});
    EXPECT_EQ(s.out, "quillmar> quillmar> quillmar> ");
    EXPECT_EQ(s.err, greeting);
}

TEST(Console, EndOfInputEndsLikeExit) {
    // The first prompt reads the command, the second meets the end of input, and the console still
    // ends well.
    const Session s = run("list-owners\n");  // then end of input
    EXPECT_TRUE(s.ended_well);
    EXPECT_EQ(s.out, "quillmar> <superowner>quillmar> ");
}

TEST(Console, UnknownWordsAndInvalidTextAreReportedAndSkipped) {
    // Words must match exactly: `Exit` differs in case, `list-owner` is too short and
    // `list-ownersx` too long. The byte 0xFF is not valid UTF-8; that line is reported in its own
    // words and the console reads on to `exit`.
    const Session s = run("Exit\nlist-owner\nlist-ownersx\n\xFF\nexit\n");
    EXPECT_TRUE(s.ended_well);
    EXPECT_EQ(s.err, greeting +
                         "Command is not recognized\nCommand is not recognized\n"
                         "Command is not recognized\nstream did not contain valid UTF-8\n");
    EXPECT_EQ(s.events, std::vector<std::string>{"start"});
}

TEST(Console, HelpAndQuitAreUnknownWordsForPipedInput) {
    const Session s = run("help\nquit\nexit\n");
    EXPECT_TRUE(s.ended_well);
    // The third prompt shows that `quit` did not end the console: it was reported as unknown, and
    // only `exit` was obeyed.
    EXPECT_EQ(s.out, "quillmar> quillmar> quillmar> ");
    EXPECT_EQ(s.err, greeting + "Command is not recognized\nCommand is not recognized\n");
}

TEST(Console, EachKindOfCommand) {
    struct Case {
        std::string line;
        std::string out;                  // after the first prompt, before the next
        std::string err;                  // after the greeting
        std::vector<std::string> events;  // after "start"
    };
    // Commands are split at runs of spaces and tabs, so `  setup  --host` followed by a tab and
    // `h` is sent as three words. Restarting and making a secret send no request. The notice of
    // `restrict-sharding` goes to standard output before the prompt, while that of
    // `set-prod-secret` goes to standard error before the send. For `create-keyspace`, each bare
    // option gets its `y`, and `cache` keeps its 10. `remove-keyspace` is completed without
    // `distributed`, and its missing options become `cache`, `0` and `compression`, `n`.
    const Case cases[] = {
        {"restart now", "", "", {"stop", "start"}},
        {"generate-new-secret", "", "", {"secret"}},
        {"  setup  --host\t h ",
         "",
         "<sent>",
         {R"({"raw": ["setup", "--host", "h"], "credentials": []})"}},
        {"whitelist-peers 1.2.3.4",
         "",
         "<sent>",
         {R"({"raw": ["whitelist-peers", "1.2.3.4"], "credentials": []})"}},
        {"list-owners",
         "<superowner>",
         "<sent>",
         {R"({"raw": ["list-owners"], "credentials": ["u", "p"]})"}},
        {"get-structure-available",
         "<owner>",
         "<sent>",
         {R"({"raw": ["get-structure-available"], "credentials": ["u", "p"]})"}},
        {"restrict-sharding",
         "You will restrict data distribution across the network for this node. Please provide "
         "superowner credentials\n<superowner>",
         "<sent>",
         {R"({"raw": ["restrict-sharding"], "credentials": ["u", "p"]})"}},
        {"set-prod-secret abc",
         "<superowner>",
         "Quillmar will remove initial secret and set a new one. In order to start the engine you "
         "will have to set environment variable QUILLMAR_PROD_SECRET with a new secret.\n"
         "New secret has to be 44 characters or longer. You can generate it with "
         "`generate-new-secret`.\n<sent>",
         {R"({"raw": ["set-prod-secret", "abc"], "credentials": ["u", "p"]})"}},
        {"create-keyspace s k a b persistent distributed cache 10 compression",
         "<superowner>",
         "<sent>",
         {R"({"raw": ["create-keyspace", "s", "k", "a", "b", "persistent", "y", "distributed", "y", "cache", "10", "compression", "y"], "credentials": ["u", "p"]})"}},
        {"remove-keyspace s k a b persistent",
         "<superowner>",
         "<sent>",
         {R"({"raw": ["remove-keyspace", "s", "k", "a", "b", "persistent", "y", "cache", "0", "compression", "n"], "credentials": ["u", "p"]})"}},
    };
    for (const Case& c : cases) {
        // The added `exit` brings the second prompt, which proves that the console went on after
        // the command.
        const Session s = run(c.line + "\nexit\n");
        EXPECT_TRUE(s.ended_well) << c.line;
        EXPECT_EQ(s.out, "quillmar> " + c.out + "quillmar> ") << c.line;
        EXPECT_EQ(s.err, greeting + c.err) << c.line;
        std::vector<std::string> events{"start"};
        // Each run starts the engine once before the first command, so that event precedes those
        // of the case.
        events.insert(events.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(s.events, events) << c.line;
    }
}

TEST(Console, ExtraLinesAreReadAfterTheCredentials) {
    const std::string discover =
        "Discover nodes (put address of DNS discovery server or address of the particular node "
        "to discover): \n";
    const std::string allow_notice =
        "You will allow data distribution across the network for this node. Please provide "
        "superowner credentials\n\n";
    const std::string whitelist_notice =
        "You will add new nodes into network's whitelist. Please provide superowner "
        "credentials\n";
    struct Case {
        std::string input;
        std::string out;
        std::string err;
        std::string sent;
    };
    // `allow-sharding` takes the extra line as one item: its ends are trimmed, but the two spaces
    // inside `dns.example  one` stay. An empty line, or the end of input in its place, still adds
    // an empty item. `whitelist-sharding_nodes` splits its line into words instead, so a blank
    // line adds nothing. Words already on the command line come first in both.
    const Case cases[] = {
        {"allow-sharding\n  dns.example  one \nexit\n", "<superowner>",
         allow_notice + discover + "<sent>",
         R"({"raw": ["allow-sharding", "dns.example  one"], "credentials": ["u", "p"]})"},
        {"allow-sharding x\n\nexit\n", "<superowner>", allow_notice + discover + "<sent>",
         R"({"raw": ["allow-sharding", "x", ""], "credentials": ["u", "p"]})"},
        {"allow-sharding", "<superowner>", allow_notice + discover + "<sent>",
         R"({"raw": ["allow-sharding", ""], "credentials": ["u", "p"]})"},
        {"whitelist-sharding_nodes\na  b\tc\nexit\n",
         whitelist_notice + "<superowner>List of nodes: ", "<sent>",
         R"({"raw": ["whitelist-sharding_nodes", "a", "b", "c"], "credentials": ["u", "p"]})"},
        {"whitelist-sharding_nodes n\n   \nexit\n",
         whitelist_notice + "<superowner>List of nodes: ", "<sent>",
         R"({"raw": ["whitelist-sharding_nodes", "n"], "credentials": ["u", "p"]})"},
    };
    for (const Case& c : cases) {
        const Session s = run(c.input);
        EXPECT_TRUE(s.ended_well) << c.input;
        EXPECT_EQ(s.out, "quillmar> " + c.out + "quillmar> ") << c.input;
        EXPECT_EQ(s.err, greeting + c.err) << c.input;
        // Must hold before the second event is read below: the start, then exactly one request.
        ASSERT_EQ(s.events.size(), 2u) << c.input;
        EXPECT_EQ(s.events[1], c.sent) << c.input;
    }
}

TEST(Console, AFailedCredentialPromptEndsTheConsoleBeforeAnythingElse) {
    // The list covers a command without an extra line and both kinds that read one. The second
    // input line would show up as a further prompt if the console carried on.
    for (const std::string line : {"list-owners", "allow-sharding", "whitelist-sharding_nodes x"}) {
        const Session s = run(line + "\nlist-owners\n", true);
        EXPECT_FALSE(s.ended_well) << line;
        // Nothing was sent: a request without its credentials must not reach the engine.
        EXPECT_EQ(s.events, std::vector<std::string>{"start"}) << line;
        EXPECT_TRUE(s.err.ends_with("Error: Failed to read password\n")) << s.err;
        EXPECT_TRUE(s.out.ends_with("<superowner>")) << s.out;  // no extra prompt, no new prompt
    }
}

TEST(CommandTable, CredentialedCommandsUseTheSuperownerFormButOne) {
    std::size_t for_any_input = 0;
    for (const CommandEntry& entry : command_table()) {
        const std::string_view word = entry.grammar.word;
        // Comparing addresses also proves that each word occurs once, since a lookup can return
        // only one of two entries with the same word.
        EXPECT_EQ(find_command(word, true), &entry);
        const bool piped = entry.known_in == KnownIn::every_console;
        EXPECT_EQ(find_command(word), piped ? &entry : nullptr) << word;
        // A script knows the words that piped input knows and, in addition, `help`.
        EXPECT_EQ(find_command(word, CommandSource::script),
                  piped || word == "help" ? &entry : nullptr)
            << word;
        if (piped) ++for_any_input;
        // The prompt form is checked only for entries that ask for credentials.
        if (entry.kind != Kind::credentialed) continue;
        EXPECT_EQ(entry.form == PromptForm::owner, word == "get-structure-available") << word;
    }
    // Counts the entries known in every console, so adding or removing one of these needs this
    // number changed with it.
    EXPECT_EQ(for_any_input, 34u);
}

}  // namespace
}  // namespace quillmar::console
