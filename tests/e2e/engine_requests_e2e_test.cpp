// SPDX-License-Identifier: Apache-2.0
// The request subcommands and the console against a fake engine process and a
// scripted stand-in for its TCP service. They start engine processes, so CTest
// runs them one at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "file_bytes.hpp"
#include "front_end_test.hpp"
#include "pty_runner.hpp"

namespace quillmar::testing {
namespace {

const std::string k_bright_yellow = "\x1b[38;5;11m";
const std::string k_reset = "\x1b[0m";
const std::string k_greeting = "Enter your command or type 'exit' to quit:";

// The configuration, once a test writes it, names a scripted engine's port.
class EngineRequestTest : public FrontEndTest {
protected:
    // No configuration is written at the start because the port is known only when a test has its
    // server, or has picked an unused port.
    EngineRequestTest() : FrontEndTest({.engine = EngineOnPath::fake, .configured = false}) {}
};

TEST_F(EngineRequestTest, RequestSubcommandsSendTheirRequestAndPrintTheAnswer) {
    // One answer for each of the three requests below, in the order they are sent. The first
    // payload has its keys out of order and an escaped line break, to show what printing does to
    // both.
    ScriptedServer server(
        {"{\"status\":true,\"payload\":{\"b\":1,\"a\":\"x\\ny\"}}\n",
         "{\"status\":false,\"error\":\"Superowner credentials already exist\"}\n",
         "{\"status\":true}\n"});
    configure_port(server.port());

    const RunResult created =
        run({"create-superowner", "--username", "root", "--password", "p\"w\\d\x1b"});
    EXPECT_EQ(created.out, "Engine started\n");
    // For people the payload is indented and its keys are sorted, `a` before `b`, and the escaped
    // line break in the text becomes a real one. The answer goes to standard error, while `Engine
    // started` goes to standard output.
    EXPECT_EQ(created.err, "Status: true\n{\n  \"a\": \"x\ny\",\n  \"b\": 1\n}\n");
    EXPECT_EQ(created.exit_status, 0);

    // Empty values given on the command line count as given: they are sent as empty strings, with
    // no question asked. It is the engine's refusal that makes the status 1.
    const RunResult refused = run({"create-superowner", "--username", "", "--password", ""});
    EXPECT_EQ(refused.err,
              "Engine is running\nStatus: false\nSuperowner credentials already exist\n");
    EXPECT_EQ(refused.exit_status, 1);

    const RunResult enabled = run({"enable-reports"});
    EXPECT_EQ(enabled.err, "Engine is running\nStatus: true\n");
    EXPECT_EQ(enabled.exit_status, 0);

    EXPECT_EQ(
        server.requests(),
        (std::vector<std::string>{
            R"({"raw": ["create-superowner", "username", "root", "password", "p\"w\\d\u{1b}"], "credentials": []})",
            R"({"raw": ["create-superowner", "username", "", "password", ""], "credentials": []})",
            R"({"raw": ["enable-reports"], "credentials": []})"}));
}

// With --json a script reads the answer, and only the answer, on standard
// output; every other line goes to standard error.
TEST_F(EngineRequestTest, WithJsonTheAnswerIsAloneOnStandardOutput) {
    // This answer has spaces after its colons and commas, and `b` before `a`. With --json the
    // spaces go but the key order and the `\n` escape stay, unlike the sorted form for people.
    ScriptedServer server(
        {"{\"status\": true, \"payload\": {\"b\": 1, \"a\": \"x\\ny\"}}\n",
         "{\"status\":false,\"error\":\"Superowner credentials already exist\"}\n",
         "{\"status\":true}\n"});
    configure_port(server.port());
    struct Step {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int status;
    };
    // The rows run in order, and the first one starts the engine. `Engine started`, on standard
    // output without --json, moves to standard error here. A refusal by the engine is still an
    // answer, so it is printed as JSON and only the status turns to 1.
    const Step steps[] = {
        {{"create-superowner", "--json", "--username", "root", "--password", "pw"},
         R"({"status":true,"payload":{"b":1,"a":"x\ny"}})"
         "\n",
         "Engine started\n",
         0},
        {{"enable-reports", "--json"},
         R"({"status":false,"error":"Superowner credentials already exist"})"
         "\n",
         "Engine is running\n",
         1},
        {{"disable-reports", "--json"}, "{\"status\":true}\n", "Engine is running\n", 0},
    };
    for (const Step& step : steps) {
        const RunResult result = run(step.arguments);
        EXPECT_EQ(result.out, step.out) << step.arguments[0];
        // accept takes exactly one JSON document, so a second value or a stray message after the
        // answer would fail here.
        EXPECT_TRUE(nlohmann::json::accept(result.out)) << result.out;
        EXPECT_EQ(result.err, step.err) << step.arguments[0];
        EXPECT_EQ(result.exit_status, step.status) << step.arguments[0];
    }

    // The engine process still runs but nothing listens on the configured port now. No answer
    // arrives, so standard output must stay empty; a script would otherwise read an error message
    // as JSON.
    configure_port(unused_port());
    const RunResult failed = run({"enable-reports", "--json"});
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, "Engine is running\nConnection refused\n");
    EXPECT_EQ(failed.exit_status, 1);

    const RunResult secret = run({"generate-new-secret", "--json"});
    // With exceptions turned off, text that is not JSON gives a discarded value. That is not an
    // object, so the assertion below fails and prints the output.
    const auto parsed = nlohmann::json::parse(secret.out, nullptr, false);
    ASSERT_TRUE(parsed.is_object()) << secret.out;
    EXPECT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed.value("secret", "").size(), 44u) << secret.out;
    // One line break in all: the object is on a single line, which suits a script that reads line
    // by line.
    EXPECT_EQ(std::count(secret.out.begin(), secret.out.end(), '\n'), 1);
    EXPECT_EQ(secret.err, "");
    EXPECT_EQ(secret.exit_status, 0);
}

TEST_F(EngineRequestTest, ExchangesThatDoNotHappenArePrintedAsOneLineAndFail) {
    // The fake engine starts, as the output shows, but nothing accepts connections on this port,
    // so the exchange fails after the start.
    configure_port(unused_port());
    const std::string before = read_file_bytes(config_path());
    const RunResult refused = run({"disable-reports"});
    EXPECT_EQ(refused.out, "Engine started\n");
    EXPECT_EQ(refused.err, "Connection refused\n");
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(read_file_bytes(config_path()), before) << "the configuration is left alone";

    // The engine from the first run is still there, so this run gets past the engine check and
    // fails on the missing configuration, with the system's own text for it.
    std::filesystem::remove(config_path());
    const RunResult unreadable = run({"enable-reports"});
    EXPECT_EQ(unreadable.err, "Engine is running\nNo such file or directory\n");
    EXPECT_EQ(unreadable.exit_status, 1);
}

TEST_F(EngineRequestTest, TheEngineStartedGetsNoSecretOfTheFrontEnd) {
    ScriptedServer server({"{\"status\":true}\n"});
    configure_port(server.port());
    auto env = environment();
    // One secret for each side: the password is for the front end, which has to put it into the
    // request, and the other is for the engine. Only the second may appear in the started engine's
    // environment.
    env["QUILLMAR_PASSWORD"] = "front-end-only";
    env["QUILLMAR_PROD_SECRET"] = "the-engine-s-own";
    const RunResult created =
        run_program(program_path("QUILLMAR_BIN"), {"create-superowner", "--username", "root"},
                    {.environment = env, .input = {}});
    EXPECT_EQ(created.exit_status, 0) << created.err;
    EXPECT_EQ(server.requests(),
              std::vector<std::string>{R"({"raw": ["create-superowner", "username", "root", )"
                                       R"("password", "front-end-only"], "credentials": []})"});
    const auto started = fake_engines.wait_for_records(1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_FALSE(carries(started.front(), "QUILLMAR_PASSWORD=front-end-only"));
    EXPECT_TRUE(carries(started.front(), "QUILLMAR_PROD_SECRET=the-engine-s-own"))
        << "the engine's own variables reach it, and its environment can be read";
}

// --host and --port send to another engine than the configured one, for one
// run: no engine is started for it, and a part left out is the configured
// one. Where nothing listens, the run fails and still starts nothing.
TEST_F(EngineRequestTest, AChosenAddressGetsTheRequestAndNoEngineIsStarted) {
    // The single scripted answer has to serve all five requests this server gets.
    ScriptedServer chosen({"{\"status\":true}\n"});
    configure_port(unused_port());  // the configured engine is elsewhere
    const std::string chosen_port = std::to_string(chosen.port());
    const std::string nowhere = std::to_string(unused_port());
    const std::string enable = R"({"raw": ["enable-reports"], "credentials": []})";
    // The disable-reports row gives a host as well, so there both parts of the address are chosen.
    // The other rows take the host from the configuration and only the port from the command line.
    const std::vector<std::vector<std::string>> runs{
        {"create-superowner", "--username", "root", "--password", "pw"},
        {"enable-reports"},
        {"disable-reports", "--host", "127.0.0.1"},
        {"console", "--command", "enable-reports"},
    };
    // Each row runs twice, first to the chosen server and then to a port where nothing listens.
    // Only the first of the two can appear among the recorded requests.
    for (const auto& arguments : runs) {
        auto to_chosen = arguments;
        to_chosen.insert(to_chosen.end(), {"--port", chosen_port});
        const RunResult sent = run(to_chosen);
        EXPECT_EQ(sent.exit_status, 0) << arguments[0] << ": " << sent.err;
        EXPECT_NE(sent.err.find("Status: true"), std::string::npos) << arguments[0];
        auto to_nowhere = arguments;
        to_nowhere.insert(to_nowhere.end(), {"--port", nowhere});
        const RunResult refused = run(to_nowhere);
        EXPECT_EQ(refused.exit_status, 1) << arguments[0];
        // Matches the end of the address, from the colon to the closing bracket, so the check
        // holds for the configured host and for a given one.
        EXPECT_NE(refused.err.find(":" + nowhere + ")\n"), std::string::npos)
            << "the refusal names the chosen address: " << refused.err;
    }
    const RunResult console = run({"console", "--port", chosen_port}, {}, "exit\n");
    EXPECT_NE(console.err.find("Requests go to the engine at 0.0.0.0:" + chosen_port +
                               "; no engine is started here\n"),
              std::string::npos)
        << console.err;
    // `status` also takes the chosen port and says where it came from. It adds nothing to the
    // recorded requests compared below.
    const RunResult status = run({"status", "--port", chosen_port});
    EXPECT_NE(status.out.find("Address: 0.0.0.0, port " + chosen_port +
                              " (given on the command line)\n"
                              "Listener: this user's\n"),
              std::string::npos)
        << status.out;

    // The host alone: the configured port.
    configure_port(chosen.port());
    // The configured port now leads to the server. With the earlier configuration this run would
    // have been refused, so success shows that the port was taken from there.
    EXPECT_EQ(run({"enable-reports", "--host", "127.0.0.1"}).exit_status, 0);

    // Four requests from the loop and one from the run with the host alone. The console's
    // `--command` sends the same text as the subcommand, hence the repeated `enable`.
    EXPECT_EQ(
        chosen.requests(),
        (std::vector<std::string>{
            R"({"raw": ["create-superowner", "username", "root", "password", "pw"], "credentials": []})",
            enable, R"({"raw": ["disable-reports"], "credentials": []})", enable, enable}));
    EXPECT_TRUE(fake_engines.recorded().empty()) << "no engine was started";
}

// A stored password that is not UTF-8 is refused as a typed one is, with
// where it came from, and nothing is sent: it would go out with U+FFFD in
// place of the bytes that are not text.
TEST_F(EngineRequestTest, AStoredPasswordThatIsNotUtf8IsRefusedAndNothingIsSent) {
    ScriptedServer server({"{\"status\":true}\n"});
    configure_port(server.port());
    // The byte 0xff never occurs in UTF-8. The `W` after it is not a hex digit, so the escape ends
    // where it should.
    const std::string not_text = "P\xffW";
    const std::string file = (home.path() / "credentials").string();
    // The fields are host, port, user name and password, separated by colons. The stars match any
    // host and port, so the line applies whatever port the server got.
    write_file_bytes(file, "*:*:root:" + not_text + "\n");
    // Sets the mode to read and write for the owner alone, so that the umask of whoever runs the
    // test does not decide it.
    std::filesystem::permissions(
        file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::vector<std::string> console{"console", "--command", "list-owners"};
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> variables;
        std::string err;
        int status;
    };
    // The first row supplies the bad password twice, and the message must name the variable, which
    // shows that it comes before the file. The second leaves only the file. For create-superowner
    // the variable stands in for an option, so a bad value is a usage error with status 2, not 1.
    const Case cases[] = {
        {"console, variable",
         console,
         {{"QUILLMAR_PASSWORD", not_text}, {"QUILLMAR_CREDENTIALS", file}},
         "Error: Failed to read password from QUILLMAR_PASSWORD: not valid UTF-8\n",
         1},
        {"console, file",
         console,
         {{"QUILLMAR_CREDENTIALS", file}},
         "Error: Failed to read password from " + file + ": not valid UTF-8\n",
         1},
        {"create-superowner, variable",
         {"create-superowner", "--username", "root"},
         {{"QUILLMAR_PASSWORD", not_text}},
         "QUILLMAR_PASSWORD: invalid value: not valid UTF-8\n",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto env = environment();
        env.insert(c.variables.begin(), c.variables.end());
        // Gives the console its superowner's name, so that the password is the only thing left to
        // fail on.
        env["QUILLMAR_SUPEROWNER"] = "root";
        // In a session of its own, so that no terminal could be asked instead.
        std::vector<std::string> arguments{"-w", program_path("QUILLMAR_BIN")};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // `-w` makes setsid wait for the program and pass on its exit status, which is checked
        // next.
        const RunResult run =
            run_program("/usr/bin/setsid", arguments, {.environment = env, .input = {}});
        EXPECT_EQ(run.exit_status, c.status);
        // Searched for and not compared whole, since the console writes other lines to standard
        // error too.
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
    EXPECT_EQ(server.requests(), std::vector<std::string>{});
}

// A script without a credential it needs is told what would supply it, and
// nothing is sent; piped input keeps its one line.
TEST_F(EngineRequestTest, AScriptIsToldWhatWouldSupplyAMissingCredential) {
    ScriptedServer server({"{\"status\":true}\n"});
    configure_port(server.port());
    const std::string at = "127.0.0.1:" + std::to_string(server.port()) + ":";
    const std::string file = (home.path() / ".quillmar/credentials").string();
    // This file is not created. The message must name it all the same, because it is where
    // QUILLMAR_CREDENTIALS points.
    const std::string elsewhere = (home.path() / "kept-elsewhere").string();
    const std::string no_password =
        "Error: Failed to read password: set QUILLMAR_PASSWORD or add a line for ";
    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> variables;
        std::string input;
        std::string err_end;
    };
    // `list-owners` needs the superowner's name and `get-structure-available` an owner's, and each
    // has its own variable. In the `--file -` row the name is the script's second line; its colon
    // is shown as `\:` because a plain colon separates the fields of a credentials line. A host
    // given on the command line appears as typed, `localhost`. The last row is plain piped input,
    // which gets the short message without advice.
    const Case cases[] = {
        {"superowner's name",
         {"--command", "list-owners"},
         {},
         "",
         "Error: Failed to read user name: set QUILLMAR_SUPEROWNER or give it as the script's "
         "next line\n"},
        {"owner's name",
         {"--command", "get-structure-available"},
         {{"QUILLMAR_SUPEROWNER", "root"}},
         "",
         "Error: Failed to read user name: set QUILLMAR_USERNAME or give it as the script's "
         "next line\n"},
        {"password",
         {"--command", "list-owners"},
         {{"QUILLMAR_SUPEROWNER", "root"}},
         "",
         no_password + at + "root to " + file + "\n"},
        {"password for the script's name, escaped",
         {"--file", "-"},
         {{"QUILLMAR_CREDENTIALS", elsewhere}},
         "list-owners\nro:ot\n",
         no_password + at + "ro\\:ot to " + elsewhere + "\n"},
        {"password for a chosen host",
         {"--command", "get-structure-available", "--host", "localhost"},
         {{"QUILLMAR_USERNAME", "alice"}},
         "",
         no_password + "localhost:" + std::to_string(server.port()) + ":alice to " + file + "\n"},
        {"piped input", {}, {}, "list-owners\nroot\n", "Error: Failed to read password\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto env = environment();
        // insert leaves a name that is already set as it is, so a row can add variables but not
        // replace one from environment().
        env.insert(c.variables.begin(), c.variables.end());
        // In a session of its own, so that no terminal could be asked instead.
        std::vector<std::string> arguments{"-w", program_path("QUILLMAR_BIN"), "console"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult run =
            run_program("/usr/bin/setsid", arguments, {.environment = env, .input = c.input});
        EXPECT_EQ(run.exit_status, 1);
        // Only the end is compared: the console may have written its greeting and the engine's
        // state before the error.
        EXPECT_TRUE(run.err.ends_with(c.err_end)) << run.err;
    }
    // One check after the loop covers all rows: a missing credential stops a command before its
    // request is sent.
    EXPECT_EQ(server.requests(), std::vector<std::string>{});
}

// A script knows `help`: on standard output, or on standard error when
// standard output carries JSON answers alone. An unknown word gets the
// nearest known one. Piped input keeps `help` an unknown word.
TEST_F(EngineRequestTest, ScriptsKnowHelpAndTheNearestWord) {
    ScriptedServer server({"{\"status\":true}\n"});
    configure_port(server.port());
    const std::string listing_start = "Owners and access\n";
    const std::string described =
        "list-owners\n  List the owners and their stores\n"
        "  Asks for the superowner's user name and password.\n";
    struct Case {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string out_start;
        std::string err_end;
    };
    // The rows run in order, and the first starts the engine. In the first two, the engine line
    // being the last on standard error shows that the help text did not follow it there. An
    // unknown word makes a script fail with status 1, but piped input goes on to its end with
    // status 0; its two prompts are one for `help` and one for the end of input.
    const Case cases[] = {
        {{"--command", "help"}, "", 0, listing_start, "Engine started\n"},
        {{"--file", "-"}, "help list-owners\n", 0, described, "Engine is running\n"},
        {{"--command", "list-owner"},
         "",
         1,
         "",
         "Command is not recognized\nDid you mean `list-owners`?\n"},
        {{}, "help\n", 0, "quillmar> quillmar> ", "\nCommand is not recognized\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments{"console"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Needs `this->` because the new variable `run` already hides the member function within
        // its own initializer.
        const RunResult run = this->run(arguments, {}, c.input);
        SCOPED_TRACE(::testing::PrintToString(arguments));
        EXPECT_EQ(run.exit_status, c.status) << run.err;
        // An empty expected start matches any output, so the row with the unknown word does not
        // check standard output.
        EXPECT_TRUE(run.out.starts_with(c.out_start)) << run.out;
        EXPECT_TRUE(run.err.ends_with(c.err_end)) << run.err;
    }
    // Standard output is reserved for JSON answers, and help is not one, so it moves to standard
    // error and standard output stays empty.
    const RunResult json = run({"console", "--json", "--command", "help list-owners"});
    EXPECT_EQ(json.exit_status, 0);
    EXPECT_EQ(json.out, "");
    EXPECT_TRUE(json.err.ends_with(described)) << json.err;
    EXPECT_EQ(server.requests(), std::vector<std::string>{});

    // Piped commands do not count as a script for --json. The run ends as a usage error, with
    // status 2 and without a line about the engine.
    const RunResult alone = run({"console", "--json"}, {}, "enable-reports\n");
    EXPECT_EQ(alone.exit_status, 2);
    EXPECT_EQ(alone.out, "");
    EXPECT_EQ(alone.err,
              "--json requires --command or --file\nRun with --help for more information.\n");
}

// An engine's error text or payload that would retitle the window, clear the
// screen and fake a coloured line reaches a terminal made visible, a pipe
// unchanged.
TEST_F(EngineRequestTest, EscapeSequencesOfTheEngineAreShownOnATerminalAndKeptInAPipe) {
    struct Case {
        std::string answer;
        std::string piped;  // standard error
        std::string shown;  // on the terminal, among what else it shows
        int exit_status;
    };
    const Case cases[] = {
        {.answer = R"({"status":false,"error":"\u001b]0;owned\u0007\u001b[2J)"
                   R"(\u001b[31mfake\u009b6n"})",
         .piped = "Status: false\n\x1b]0;owned\x07\x1b[2J\x1b[31mfake\xC2\x9B"
                  "6n\n",
         .shown = "Status: false\r\n\\u{1b}]0;owned\\u{7}\\u{1b}[2J\\u{1b}[31mfake\\u{9b}6n\r\n",
         .exit_status = 1},
        // The pretty form escapes C0 characters itself, not C1 ones.
        {.answer = R"({"status":true,"payload":{"\u009b2J":"\u001b[2J\n\u009b31mfake"}})",
         .piped = "Status: true\n{\n  \"\xC2\x9B"
                  "2J\": \"\\u001b[2J\n\xC2\x9B"
                  "31mfake\"\n}\n",
         .shown = "Status: true\r\n{\r\n  \"\\u{9b}2J\": \"\\u001b[2J\r\n\\u{9b}31mfake\"\r\n}\r\n",
         .exit_status = 0},
    };
    auto env = environment();
    env["NO_COLOR"] = "1";  // so that any escape on the terminal came from the engine
    // With an engine already running, every run below starts with the same line, `Engine is
    // running`, whichever row comes first.
    fake_engines.start_directly();
    ASSERT_EQ(fake_engines.wait_for_records(1).size(), 1u);
    for (const Case& c : cases) {
        // Each row gets its own server and so its own port, which is why the configuration is
        // written again. The one answer serves both the piped run and the run on the terminal.
        ScriptedServer server({c.answer + "\n"});
        configure_port(server.port());

        const RunResult piped = run({"enable-reports"});
        EXPECT_EQ(piped.err, "Engine is running\n" + c.piped);
        EXPECT_EQ(piped.exit_status, c.exit_status);

        const PtyResult shown = run_in_pty(program_path("QUILLMAR_BIN"), {"enable-reports"},
                                           {.environment = env, .script = {}});
        EXPECT_FALSE(shown.timed_out);
        EXPECT_EQ(shown.exit_status, c.exit_status);
        EXPECT_NE(shown.terminal.find(c.shown), std::string::npos) << shown.terminal;
        // Looks at everything the terminal received, not just the engine's part, so the program's
        // own colours would count against it; that is why NO_COLOR is set.
        EXPECT_FALSE(holds_raw_controls(shown.terminal)) << shown.terminal;
    }
}

TEST_F(EngineRequestTest, ConsoleInPipesIsPlainAndEndsAtEndOfInput) {
    ScriptedServer server({"{\"status\":true}\n"});
    configure_port(server.port());
    // The spaces around the first command must not reach the request. The unknown second one must
    // not end the console, whose status stays 0.
    const RunResult result = run({"console"}, {}, "  enable-reports  \nbogus\n");
    EXPECT_EQ(result.exit_status, 0);
    // Three prompts for two lines: the last one is answered by the end of input. They follow each
    // other directly because a pipe echoes nothing between them.
    EXPECT_EQ(result.out, "Engine started\nquillmar> quillmar> quillmar> ");
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << "no escape sequences in pipes";
    EXPECT_TRUE(result.err.ends_with(k_greeting + "\nStatus: true\nCommand is not recognized\n"))
        << result.err;
    // One request only: the unknown word is turned away by the console and not sent to the engine.
    EXPECT_EQ(server.requests(),
              std::vector<std::string>{R"({"raw": ["enable-reports"], "credentials": []})"});
}

TEST_F(EngineRequestTest, ConsoleOnATerminal) {
    // A single answer is enough, because of the commands typed below only `list-owners` is sent as
    // a request.
    ScriptedServer server({"{\"status\":true,\"payload\":[]}\n"});
    configure_port(server.port());
    auto env = environment();
    env["TERM"] = "xterm-256color";
    const std::string prompt = k_bright_yellow + "quillmar> " + k_reset;
    // Each pair names the text to expect and then the keys to type. The prompt is given with its
    // colour sequences, because that is how it reaches the terminal. Ctrl-D on an empty line is
    // the end of input.
    const PtyResult result = run_in_pty(program_path("QUILLMAR_BIN"), {"console"},
                                        {.environment = env,
                                         .script = {{prompt, "list-owners \n"},
                                                    {"superowner: ", "admin\n"},
                                                    {"password", "s3cret-word\n"},
                                                    {prompt, "restart\n"},
                                                    {prompt, "\x04"}},  // end of input
                                         .separate_stderr = true});
    EXPECT_EQ(result.exit_status, 0) << result.terminal << result.err;
    EXPECT_FALSE(result.timed_out);

    // The password is never shown; the mask is.
    EXPECT_EQ((result.terminal + result.err).find("s3cret-word"), std::string::npos);
    // The mask is drawn on standard error, while the question for the user name is on the
    // terminal's standard output, so the two are looked for in different places.
    EXPECT_NE(result.err.find("********"), std::string::npos);
    EXPECT_NE(result.terminal.find("\x1b[1msuperowner: " + k_reset), std::string::npos);
    EXPECT_NE(result.err.find(k_bright_yellow + k_greeting + k_reset + "\n"), std::string::npos);
    // `list-owners` was typed with a space after it, which is gone here. The credentials travel in
    // their own list, user name first; requests that need none leave that list empty.
    EXPECT_EQ(server.requests(),
              std::vector<std::string>{
                  R"({"raw": ["list-owners"], "credentials": ["admin", "s3cret-word"]})"});

    // The banner: 25 lines of 50 ramp characters once colours are removed.
    const std::string plain = std::regex_replace(result.err, std::regex("\x1b\\[[0-9;]*m"), "");
    std::istringstream lines(plain);
    std::string line;
    // Reading begins with the first line of standard error, so this also requires that nothing is
    // written before the banner. The assertion ends the test if there are fewer than 25 lines, as
    // there would be nothing left to check.
    for (int row = 0; row < 25; ++row) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_EQ(line.size(), 50u) << row;
        EXPECT_EQ(line.find_first_not_of(".,-*&#"), std::string::npos) << line;
    }

    // `restart` stopped the first engine and started a fresh one.
    const auto pids = fake_engines.wait_for_records(2);
    // Both ids are needed below, so the test stops here if the second engine was not recorded. The
    // first id is taken as the engine that `restart` stopped. The second must still run although
    // the console has ended.
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_FALSE(FakeEngines::is_running(pids[0]));
    EXPECT_TRUE(FakeEngines::is_running(pids[1]));
}

}  // namespace
}  // namespace quillmar::testing
