// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <deque>
#include <sstream>
#include <string>
#include <vector>

#include "console/help.hpp"
#include "console/run_script.hpp"
#include "console_services_stand_in.hpp"

namespace quillmar::console {
namespace {

struct ScriptRun {
    bool all_well = false;
    std::string out;
    std::string err;
    std::string help;  // what went to `help`'s output
    // In the order they happened. The runs below begin with "start", so an event count is the
    // number of later events plus one; a made secret appears as "secret" and a request as its JSON
    // text.
    std::vector<std::string> events;
};

// Plays `script` through `run_script` with string streams in place of the terminal. `answers` is
// taken by value because the send handler below uses it up: a caller can pass the same deque to
// two runs and both start with the full list. The default, an empty deque, means that sends
// succeed.
ScriptRun run(const std::string& script, bool keep_going, std::deque<bool> answers = {},
              bool fail_prompt = false) {
    // Declared before the outputs and the reader, which work on these streams, so the streams
    // outlive them. `help` gets its own stream while both outputs share `err`, which keeps help
    // text apart but collects errors in one string.
    std::ostringstream out, err, help;
    std::istringstream in(script);
    term::Output output(out, err, false);
    term::Output help_output(help, err, false);
    term::StreamLineReader lines(in);
    // Each send is answered with the next of `answers`, accepted once none are left.
    StandInServices services;
    services.on_send = [&answers](const net::Request&) {
        if (answers.empty()) return SendOutcome::accepted;
        // Copied before the pop, which destroys the element that `front()` refers to.
        const bool answer = answers.front();
        answers.pop_front();
        return answer ? SendOutcome::accepted : SendOutcome::failed;
    };
    if (fail_prompt) services.on_prompt = [](bool) { return unread_password(); };
    ScriptRun result;
    result.all_well =
        run_script({.told = output, .help = help_output}, lines, services, keep_going);
    result.out = out.str();
    result.err = err.str();
    result.help = help.str();
    // Moved last, once `run_script` has returned and nothing more can be added to the list.
    result.events = std::move(services.events);
    return result;
}

// Event text of a request made of one word and no credentials: `enable-reports` becomes {"raw":
// ["enable-reports"], "credentials": []}. The word is inserted without escaping, so it must not
// hold a quote or a backslash.
std::string sent(const std::string& word) {
    return R"({"raw": [")" + word + R"("], "credentials": []})";
}

// Of the five lines one is empty and one holds two spaces; neither leaves an event or counts as a
// failure. The last line has no line feed and still runs.
TEST(ConsoleScript, RunsEveryLineWithoutBannerGreetingOrPrompt) {
    const ScriptRun r = run("enable-reports\n\n  \ngenerate-new-secret\ndisable-reports", false);
    EXPECT_TRUE(r.all_well);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.events, (std::vector<std::string>{"start", sent("enable-reports"), "secret",
                                                  sent("disable-reports")}));
}

// The scripts have a first line that fails and a second, `enable-reports`, that can succeed.
// Running both modes over the same case shows whether the second line was reached.
TEST(ConsoleScript, TheFirstFailureEndsTheRunUnlessToldToKeepGoing) {
    struct Case {
        std::string name;
        std::string script;
        std::deque<bool> answers;
        bool fail_prompt = false;
        std::string err;
        // Requests made before the run stops. It is 1 just for the refused answer, since the other
        // failures come before anything is sent.
        std::size_t sends_without_keep_going;
    };
    const Case cases[] = {
        {"unknown word",
         "list-owner\nenable-reports\n",
         {},
         false,
         "Command is not recognized\nDid you mean `list-owners`?\n",
         0},
        {"help for an unknown word",
         "help list-owner\nenable-reports\n",
         {},
         false,
         "Command is not recognized\n",
         0},
        {"answer with status false", "enable-reports\nenable-reports\n", {false}, false, "", 1},
        {"credentials not had",
         "list-owners\nenable-reports\n",
         {},
         true,
         "Error: Failed to read password\n",
         0},
        {"text that is not UTF-8",
         "\xff\nenable-reports\n",
         {},
         false,
         "stream did not contain valid UTF-8\n",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRun stopped = run(c.script, false, c.answers, c.fail_prompt);
        EXPECT_FALSE(stopped.all_well);
        EXPECT_EQ(stopped.err, c.err);
        // The added 1 is the "start" event: the refused answer gives 1 + 1 = 2 events, an unknown
        // word 1 + 0 = 1.
        EXPECT_EQ(stopped.events.size(), 1 + c.sends_without_keep_going);

        const ScriptRun kept_going = run(c.script, true, c.answers, c.fail_prompt);
        EXPECT_FALSE(kept_going.all_well) << "one failure is enough";
        // The error text is the same as in the stopped run because the second line succeeds and
        // writes no error. That holds for the failing prompt too, as `enable-reports` asks for no
        // credentials.
        EXPECT_EQ(kept_going.err, c.err);
        EXPECT_EQ(kept_going.events.back(), sent("enable-reports")) << "the next line ran";
    }
}

// A script knows `help`, not the terminal's `quit` and `logout`.
TEST(ConsoleScript, HelpGoesToItsOwnOutputAndSendsNothing) {
    struct Case {
        std::string script;
        std::string help;
        std::string err;
    };
    // `help_for` is dereferenced, so the words named here must be ones it knows. The third case
    // shows that spaces around and between the words do not matter.
    const Case cases[] = {
        {"help\n", help_listing(), ""},
        {"help list-owners\n", *help_for("list-owners"), ""},
        {"  help   exit \n", *help_for("exit"), ""},
        {"quit\n", "", "Command is not recognized\n"},
        {"logout\n", "", "Command is not recognized\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const ScriptRun r = run(c.script, false);
        // An empty `err` also stands for a successful run, so the cases need no separate field for
        // the status.
        EXPECT_EQ(r.all_well, c.err.empty());
        EXPECT_EQ(r.help, c.help);
        EXPECT_EQ(r.out, "");
        // Compared as a prefix because a "Did you mean" line may follow the first error line.
        EXPECT_TRUE(r.err.starts_with(c.err)) << r.err;
        EXPECT_EQ(r.events, std::vector<std::string>{"start"});
    }
}

TEST(ConsoleScript, ExitEndsTheRunWithTheStatusSoFar) {
    // `list-owner` is an unknown word and would make the run fail, so a good status shows that
    // nothing after `exit` was run.
    EXPECT_TRUE(run("exit\nlist-owner\n", false).all_well);
    // `exit` does not wipe out the earlier failure, even when told to keep going. The two events
    // are "start" and the first request; the third line is not sent.
    const ScriptRun r = run("enable-reports\nexit\nenable-reports\n", true, {false});
    EXPECT_FALSE(r.all_well);
    EXPECT_EQ(r.events.size(), 2u);
}

// A command that needs more text takes it from the script. The second line, trimmed, becomes the
// argument of `allow-sharding`, and "b c" is split and joined to "a" as three words. The last
// command finds no line left and is sent with an empty string, which is not a failure.
TEST(ConsoleScript, AFurtherLineIsTheNextLineAndNoPromptIsShown) {
    const ScriptRun r =
        run("allow-sharding\n"
            "  dns.example:53 \n"
            "whitelist-sharding_nodes a\n"
            "b c\n"
            "allow-sharding\n",  // then the end: an empty answer
            false);
    EXPECT_TRUE(r.all_well);
    EXPECT_EQ(r.out,
              "You will add new nodes into network's whitelist. Please provide superowner "
              "credentials\n");
    EXPECT_EQ(r.err.find("Discover nodes"), std::string::npos) << r.err;
    EXPECT_EQ(
        r.events,
        (std::vector<std::string>{
            "start", R"({"raw": ["allow-sharding", "dns.example:53"], "credentials": ["u", "p"]})",
            R"({"raw": ["whitelist-sharding_nodes", "a", "b", "c"], "credentials": ["u", "p"]})",
            R"({"raw": ["allow-sharding", ""], "credentials": ["u", "p"]})"}));
}

}  // namespace
}  // namespace quillmar::console
