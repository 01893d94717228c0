// SPDX-License-Identifier: Apache-2.0
// The console as a person at a keyboard meets it, in a pseudo-terminal:
// editing keys, history across sessions, Tab, help, Ctrl-C at each place,
// long pasted lines, and create-superowner's password kept off the command
// line. Most run against the reference engine; where the exact request or
// its absence matters, a scripted or silent stand-in listens instead. They
// start engine processes, so CTest runs them one at a time.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#include "file_bytes.hpp"
#include "front_end_test.hpp"
#include "in_order.hpp"
#include "loopback_client.hpp"
#include "pty_runner.hpp"

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;

// Plays typed sessions against the `quillmar` program in a pseudo-terminal and compares what it
// prints, saves and sends. A script is a list of PtyStep, each pairing a text to wait for with the
// keys to send then; as_root and again_as_root build the usual ones, and the fixture's console()
// or run_in_pty plays them. With start_reference_engine the answers are an engine's own and
// accepts_request can ask it afterwards what really changed. With ScriptedServer or SilentListener
// the test reads back the exact requests instead. The engine or listener and the configured port
// have to be in place before the program starts.
std::string repeated(const std::string& key, int times) {
    std::string keys;
    for (int i = 0; i < times; ++i)
        keys += key;
    return keys;
}

// FrontEndTest supplies the home, the port, environment() and fake_engines; this class adds the
// two set-ups to run a console against. A test chooses start_reference_engine, or
// fake_engine_environment, with a listener of its own and configure_port where requests are to be
// answered or recorded.
class ConsoleAtAKeyboard : public FrontEndTest {
protected:
    // Expected texts are compared byte for byte, so colour sequences between "Status: true" and
    // its payload would break them; a fixed TERM keeps the result independent of the terminal the
    // tests are started from.
    ConsoleAtAKeyboard() : FrontEndTest({.variables = {{"TERM", "xterm"}, {"NO_COLOR", "1"}}}) {}

    // The reference engine, running, with the superowner root / pw unless
    // the test makes its own.
    void start_reference_engine(bool with_superowner = true) const {
        // A fatal failure inside start_engine returns from that function alone. The wrapper makes
        // this helper return as well, so no request goes to an engine that did not come up.
        ASSERT_NO_FATAL_FAILURE(start_engine());
        if (with_superowner) {
            // Sent with an empty credentials list, since no superowner exists yet to vouch for it.
            // The name and password are the ones as_root types, so changing them here means
            // changing them there.
            ASSERT_TRUE(accepts_request(
                R"(["create-superowner", "username", "root", "password", "pw"], [])"));
        }
    }

    // Whether the engine answers the request with the lists `raw_and_credentials` true.
    bool accepts_request(const std::string& raw_and_credentials) const {
        // The last ", [" is where the credentials list begins, so commas inside the raw list do no
        // harm. For `["list-owners"], ["ann", "typed-pw"]` the split is 15: the first 15
        // characters are the raw list, and the credentials start at 17, past the comma and the
        // space. Callers must write exactly one space there.
        const std::size_t split = raw_and_credentials.rfind(", [");
        // Just the start of the answer is compared, so the payload does not matter; a refusal
        // gives false, which lets a test also show that something does not exist.
        return exchange_line(
                   port, "{\"raw\": " + raw_and_credentials.substr(0, split) +
                             ", \"credentials\": " + raw_and_credentials.substr(split + 2) + "}")
            .starts_with(R"({"status":true)");
    }

    // A fake engine runs, so the console starts none; the engine's service
    // is whatever listens on the configured port.
    Environment fake_engine_environment() {
        // The fake has to be running before the program looks for an engine, so call this ahead of
        // the console run.
        fake_engines.start_directly();
        return environment(fake_engines.environment(FakeEngineMode::stay));
    }

    // Standard error is captured apart, so session.err keeps plain \n line ends while
    // session.terminal shows \r\n. A step can wait for text from either stream: "Status: true"
    // arrives on standard error, the echo of a typed line on the terminal.
    PtyResult console(const std::vector<PtyStep>& script, const Environment& env) const {
        return run_in_pty(quillmar(), {"console"},
                          {.environment = env, .script = script, .separate_stderr = true});
    }

    // The path lies below the test's own home, so consoles run one after the other, or together,
    // within a test share one history.
    std::string history_file() const {
        return (home.path() / ".quillmar/console_history").string();
    }
};

// The steps of one credentialed command typed as `keys`, answered as root.
std::vector<PtyStep> as_root(const std::string& keys) {
    // These waits fit a console that remembers no superowner. Once it does, the prompt reads
    // `superowner [root]: `, the text "superowner: " does not appear, and the script would wait in
    // vain; use again_as_root then.
    return {{k_prompt, keys + k_enter},
            {"superowner: ", "root" + k_enter},
            {"password", "pw" + k_enter}};
}

// The same once root's credentials were accepted: Enter alone takes them.
std::vector<PtyStep> again_as_root(const std::string& keys) {
    // There is no password step because none is asked for when Enter takes the offered name. A
    // console that had forgotten the credential would show the plain prompt and the wait would not
    // be met.
    return {{k_prompt, keys + k_enter}, {"superowner [root]: ", k_enter}};
}

// Order is kept, which matters because a script is played from front to back.
void append(std::vector<PtyStep>& script, const std::vector<PtyStep>& steps) {
    script.insert(script.end(), steps.begin(), steps.end());
}

// The three lines come out right only if the keys edit what is sent. In the first, Left and "af"
// turn "cé" into "café", Ctrl-A goes to the start, and 11 steps right pass "create-stor", so "e
// store" completes `create-store store café`.
TEST_F(ConsoleAtAKeyboard, EditingKeysChangeTheSentLine) {
    start_reference_engine();
    std::vector<PtyStep> script;
    // "c" and "é" typed, one step back over the two-byte "é", "af" put in.
    append(script, as_root("create-stor cé" + k_left + "af" + k_ctrl_a + repeated(k_right, 11) +
                           "e store"));
    // Ctrl-W takes away the word "junk" before "café" is typed. The removal can succeed only if
    // the first line created a store of exactly that name, so it also checks that Left moved over
    // both bytes of "é".
    append(script, again_as_root("remove-store store junk" + k_ctrl_w + "café"));
    // Ctrl-U has to clear "nonsense", or the command word would be `nonsenselist-owners`. With no
    // owner created, the answer's payload is the empty object expected below.
    append(script, again_as_root("nonsense" + k_ctrl_u + "list-owners"));
    script.push_back({k_prompt, k_ctrl_d});
    const PtyResult session = console(script, environment());
    EXPECT_FALSE(session.timed_out) << session.terminal << session.err;
    EXPECT_EQ(session.exit_status, 0);
    expect_in_order(session.err, {"Status: true\n\"Store created\"\n",
                                  "Status: true\n\"Store removed\"\n", "Status: true\n{}\n"});
    // The console says this of an unknown command word, which is what `create-stor` or an
    // uncleared "nonsense" would have been.
    EXPECT_EQ(session.err.find("not recognized"), std::string::npos) << session.err;
    // Ctrl-D ends the console with the shell's prompt on a line of its own.
    EXPECT_TRUE(session.terminal.ends_with("\r\n")) << session.terminal;
}

// No space is typed after either completed word, so the line splits into `create-store store
// tabbed` only if Tab finishes the word and adds the space itself.
TEST_F(ConsoleAtAKeyboard, TabCompletesACommandWordAndAKeyword) {
    start_reference_engine();
    std::vector<PtyStep> script;
    append(script, as_root("create-sto" + k_tab + "st" + k_tab + "tabbed"));
    script.push_back({k_prompt, "exit" + k_enter});
    const PtyResult session = console(script, environment());
    EXPECT_FALSE(session.timed_out) << session.terminal << session.err;
    EXPECT_NE(session.err.find("Status: true\n\"Store created\"\n"), std::string::npos)
        << session.err;
    // "Store created" does not tell which name was sent. Removing `tabbed` straight at the engine
    // does, as the engine refuses to remove a store it does not have.
    EXPECT_TRUE(accepts_request(R"(["remove-store", "store", "tabbed"], ["root", "pw"])"));
}

// One session types lines that must be kept and lines that must not, a second recalls what was
// kept. Both run under the same home, which is how the history passes from one to the other.
TEST_F(ConsoleAtAKeyboard, HistoryIsRecalledAfterARestartAndHoldsNoSecret) {
    start_reference_engine();
    const std::string secret(44, 'S');
    // What is typed, and what of it must never be kept.
    const struct {
        // The rows are played in order in a single session, so their prompts depend on the rows
        // before: the first logs root in, and from then on the offer `superowner [root]: ` is what
        // to wait for. Ctrl-C at that offer drops the request after its line was already entered,
        // so the line had its chance to be saved.
        std::vector<PtyStep> steps;
        // For a line that must be dropped this is a piece of the line itself; for the two commands
        // that are kept it is a piece of the answers to their prompts.
        std::string secret;
    } typed[] = {
        {as_root("create-owner username alice password alice-pw"), "alice-pw"},
        {{{k_prompt, "create-superowner username x password superowner-pw" + k_enter}},
         "superowner-pw"},
        {{{k_prompt, "set-prod-secret " + secret + k_enter}, {"superowner [root]: ", k_ctrl_c}},
         secret},
        {{{k_prompt, "typed-at-the-wrong-prompt" + k_enter}}, "wrong-prompt"},
        {{{k_prompt, "list-owners --PASSWORD=upper" + k_enter}, {"superowner [root]: ", k_ctrl_c}},
         "upper"},
        {{{k_prompt, "create-owner username bob S3cretValue" + k_enter},
          {"superowner [root]: ", k_ctrl_c}},
         "S3cretValue"},
        {again_as_root("whitelist-sharding_nodes"), "root"},
        {{{"List of nodes: ", "node-answer" + k_enter}}, "node-answer"},
        {again_as_root("list-owners"), "pw"},
    };
    std::vector<PtyStep> script;
    for (const auto& line : typed)
        append(script, line.steps);
    script.push_back({k_prompt, k_ctrl_d});
    const PtyResult first = console(script, environment());
    ASSERT_FALSE(first.timed_out) << first.terminal << first.err;

    const std::string kept = read_file_bytes(history_file());
    // Of all that was typed, two plain commands remain. Lines with a password or secret, in either
    // spelling of the keyword, a line with a stray word after its keywords, an unknown command
    // word and the answers to prompts are left out.
    EXPECT_EQ(kept, "whitelist-sharding_nodes\nlist-owners\n");
    // The comparison above already fails on a leak; this loop names the piece that leaked.
    for (const auto& line : typed)
        EXPECT_EQ(kept.find(line.secret), std::string::npos) << line.secret;
    // The keyword `struct` is needed because the function ::stat has the same name and would
    // otherwise hide the type.
    struct stat status {};
    ASSERT_EQ(::stat(history_file().c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // A new console recalls the last line with Up, the one before with Up twice.
    std::vector<PtyStep> again = as_root(k_up);
    // By now `list-owners` has been run again. Two Ups reach `whitelist-sharding_nodes` only if
    // that repeat was not stored as a second entry, since otherwise the second Up would land on
    // `list-owners` again.
    append(again, again_as_root(k_up + k_up));
    // Giving up at the list prompt sends no nodes, yet the recalled command has been entered and
    // counts for the history.
    again.push_back({"List of nodes: ", k_ctrl_c});
    again.push_back({k_prompt, "exit" + k_enter});
    const PtyResult second = console(again, environment());
    EXPECT_FALSE(second.timed_out) << second.terminal << second.err;
    EXPECT_EQ(second.exit_status, 0);
    // The owner made in the first session is there and `bob`, whose command was given up at the
    // user name prompt, is not.
    EXPECT_NE(second.err.find("Status: true\n{\n  \"alice\": []\n}\n"), std::string::npos)
        << second.err;
    // This notice belongs to the whitelist command and so shows which line the two Ups brought
    // back.
    EXPECT_NE(second.terminal.find("You will add new nodes"), std::string::npos);
    // A repeated line moves to the end instead of appearing twice. The file starts as whitelist,
    // list-owners; recalling `list-owners` leaves that order, recalling the whitelist line puts it
    // last, and `exit` follows.
    EXPECT_EQ(read_file_bytes(history_file()), "list-owners\nwhitelist-sharding_nodes\nexit\n");
}

// Ctrl-C is pressed at a half-typed line, at the user name, at the password and during the wait
// for an answer. After each the script expects the command prompt again, so a console that ended
// early would leave the script unfinished.
TEST_F(ConsoleAtAKeyboard, CtrlCGivesUpTheLineThePromptsAndTheWaitNotTheSession) {
    // It takes connections and answers nothing, which keeps the console waiting long enough to be
    // interrupted.
    SilentListener engine;
    configure_port(engine.port());
    auto env = fake_engine_environment();
    // The path travels in a variable, so the shell text needs no quoting of its own for it.
    env["QUILLMAR"] = program_path("QUILLMAR_BIN");
    // The shell outlives the interrupts (it has a trap) and asks the terminal,
    // after the console, whether it is as it was.
    const std::string shell =
        "trap 'echo interrupted' INT; \"$QUILLMAR\" console; echo \"status $?\"; "
        "case \" $(stty -a) \" in *' -echo '*|*' -icanon '*) echo 'terminal changed';; "
        "*) echo 'terminal as before';; esac";
    // The shell shares the terminal with the console, so the interrupt reaches both. It sets a
    // handler instead of ignoring the signal because a program started from a shell inherits an
    // ignored signal but not a handler; the console therefore meets Ctrl-C with the ordinary
    // setting.
    const PtyResult session =
        run_in_pty("/bin/sh", {"-c", shell},
                   {.environment = env,
                    .script = {{k_prompt, "list-owners, half typed" + k_ctrl_c},
                               {k_prompt, "list-owners" + k_enter},
                               {"superowner: ", "ro" + k_ctrl_c},
                               {k_prompt, "list-owners" + k_enter},
                               {"superowner: ", "root" + k_enter},
                               {"password", "p" + k_ctrl_c},
                               {k_prompt, "enable-reports" + k_enter},
                               // Once the request is out, nothing answers: Ctrl-C.
                               {"enable-reports\r\n", k_ctrl_c, std::chrono::milliseconds(300)},
                               {"Request cancelled\n", ""},
                               {k_prompt, k_ctrl_d}},
                    .separate_stderr = true});
    EXPECT_FALSE(session.timed_out) << session.terminal << session.err;
    // Had Ctrl-C entered the half-typed line, its first word `list-owners,` with the comma would
    // have been refused with this text.
    EXPECT_EQ(session.err.find("not recognized"), std::string::npos) << session.err;
    // Ctrl-D after four interrupts still ends with status 0. The spaces in the shell's pattern
    // make it match the whole words -echo and -icanon, and not settings such as -echok that merely
    // begin alike.
    expect_in_order(session.terminal, {"status 0", "terminal as before"});
    // The three `list-owners` attempts were given up before their credentials were complete, so
    // the first connection the listener sees is the one for `enable-reports`. Reading to the end
    // succeeds because Ctrl-C closes the connection.
    EXPECT_EQ(engine.accept_and_read_to_end(), R"({"raw": ["enable-reports"], "credentials": []})"
                                               "\n")
        << "the one request sent, its connection closed";
    EXPECT_EQ(engine.accept_and_read_to_end(), std::nullopt) << "nothing else was sent";
}

// Help is answered by the console itself, so no listener is set up. `quit` ends the session here
// where other tests use `exit`, and must give the same status 0.
TEST_F(ConsoleAtAKeyboard, HelpListsTheCommandsAndDescribesOne) {
    const PtyResult session = console({{k_prompt, "help" + k_enter},
                                       {k_prompt, "help restrict-sharding" + k_enter},
                                       {k_prompt, "quit" + k_enter}},
                                      fake_engine_environment());
    EXPECT_FALSE(session.timed_out) << session.terminal << session.err;
    EXPECT_EQ(session.exit_status, 0);
    // Help goes to standard output, which is the terminal here, hence the \r\n ends.
    expect_in_order(session.terminal,
                    {"Owners and access\r\n", "  grant-to username <name> store <store>\r\n",
                     "Console\r\n", "  quit\r\n      Leave the console\r\n",
                     "restrict-sharding\r\n  Restrict data distribution across the network\r\n"
                     "  Asks for the superowner's user name and password.\r\n"});
}

TEST_F(ConsoleAtAKeyboard, APastedLongLineArrivesWhole) {
    ScriptedServer server({"{\"status\":true}\n"});
    configure_port(server.port());
    std::string line = "whitelist-peers";
    std::string raw = "\"whitelist-peers\"";
    for (int i = 0; line.size() < 10000; ++i) {
        std::string peer = "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250);
        peer.resize(std::min(peer.size(), 10000 - line.size() - 1), '0');
        line += " " + peer;
        raw += ", \"" + peer + "\"";
    }
    ASSERT_EQ(line.size(), 10000u);
    // `exit` waits for the answer and not for a prompt, so it is typed once the long line has gone
    // out and been answered.
    const PtyResult session =
        console({{k_prompt, line + k_enter}, {"Status: true", "exit" + k_enter}},
                fake_engine_environment());
    EXPECT_FALSE(session.timed_out) << session.err;
    EXPECT_EQ(server.requests(),
              std::vector<std::string>{"{\"raw\": [" + raw + "], \"credentials\": []}"});
}

// Answers to prompts are taken as typed: a pasted password longer than a
// terminal's line (4095 bytes in canonical mode) arrives whole, and a tab in
// a list separates, as it does when the list is piped in.
TEST_F(ConsoleAtAKeyboard, AnswersArriveWholeAndTabIsOrdinaryInThem) {
    // The one scripted answer serves both requests of this session.
    ScriptedServer server({"{\"status\":true}\n"});
    configure_port(server.port());
    std::string password;
    // Every round adds three characters, so 2000 rounds give exactly 6000 and the resize below
    // changes nothing; it matters if the pattern's length does.
    for (int i = 0; password.size() < 6000; ++i)
        password += "Pw" + std::to_string(i % 10);
    password.resize(6000);
    const PtyResult session = console({{k_prompt, "list-owners" + k_enter},
                                       {"superowner: ", "root" + k_enter},
                                       {"password", password + k_enter},
                                       {k_prompt, "whitelist-sharding_nodes" + k_enter},
                                       {"superowner [root]: ", "root" + k_tab + "x" + k_enter},
                                       {"password", "pw" + k_tab + k_enter},
                                       {"List of nodes: ", "n1 n2" + k_tab + "n3" + k_enter},
                                       {k_prompt, "exit" + k_enter}},
                                      fake_engine_environment());
    EXPECT_FALSE(session.timed_out) << session.terminal << session.err;
    // An echo would begin with these characters, so the first 20 are enough to find one, even if
    // the terminal broke the rest into lines.
    EXPECT_EQ(session.terminal.find(password.substr(0, 20)), std::string::npos) << "echoed";
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u) << session.err;
    EXPECT_EQ(requests[0],
              R"({"raw": ["list-owners"], "credentials": ["root", ")" + password + "\"]}");
    // The tabs in the name and the password stay part of them and appear as \t in the JSON. In the
    // list answer the same key separates, so "n1 n2", a tab and "n3" make three nodes.
    EXPECT_EQ(requests[1],
              "{\"raw\": [\"whitelist-sharding_nodes\", \"n1\", \"n2\", \"n3\"], "
              "\"credentials\": [\"root\\tx\", \"pw\\t\"]}");
}

// Two consoles on two terminals typing at the same moments: the history file
// ends up with every line of both.
TEST_F(ConsoleAtAKeyboard, TwoConsolesTypingAtOnceLoseNoHistoryLine) {
    // Forty lines per console give the two sessions many chances to save at the same moment.
    // Console number and counter make each line different, so none can stand in for another.
    constexpr int k_lines = 40;
    // Made once, before the second thread starts, so both consoles share the home and the one fake
    // engine.
    const auto env = fake_engine_environment();
    std::set<std::string> typed;
    std::vector<PtyStep> scripts[2];
    for (int console_number = 0; console_number < 2; ++console_number) {
        for (int i = 0; i < k_lines; ++i) {
            const std::string line =
                "help line-" + std::to_string(console_number) + "-" + std::to_string(i);
            typed.insert(line);
            scripts[console_number].push_back({k_prompt, line + k_enter});
        }
        scripts[console_number].push_back({k_prompt, "exit" + k_enter});
    }
    PtyResult results[2];
    // The threads touch separate elements of scripts and results and only read env, so no lock is
    // needed. The results may be looked at only after the join.
    std::thread other([&] { results[1] = console(scripts[1], env); });
    results[0] = console(scripts[0], env);
    other.join();
    for (const PtyResult& result : results) {
        EXPECT_FALSE(result.timed_out) << result.terminal << result.err;
        EXPECT_EQ(result.err.find("Could not save"), std::string::npos) << result.err;
    }
    // Sets, because the order in which the two consoles' lines land in the file is not fixed.
    std::set<std::string> kept;
    std::istringstream lines(read_file_bytes(history_file()));
    for (std::string line; std::getline(lines, line);)
        kept.insert(line);
    // Both consoles type `exit`, but a set holds it once however often the file does.
    typed.insert("exit");
    // Equality works both ways: a lost line would be absent, and two lines run together would be
    // an extra member.
    EXPECT_EQ(kept, typed);
}

// The byte 0xff occurs in no valid UTF-8 text, so the first command ends at the user name.
// `enable-reports` asks for no credentials and fails at the connection, as nothing listens on the
// configured port. The console must come back to its prompt after both.
TEST_F(ConsoleAtAKeyboard, AMistypedUserNameOrAFailedExchangeIsToldAndTheSessionGoesOn) {
    const PtyResult session = console({{k_prompt, "list-owners" + k_enter},
                                       {"superowner: ", "\xff" + k_enter},
                                       {k_prompt, "enable-reports" + k_enter},
                                       {k_prompt, "exit" + k_enter}},
                                      fake_engine_environment());
    EXPECT_FALSE(session.timed_out) << session.terminal << session.err;
    EXPECT_EQ(session.exit_status, 0);
    // The wording is taken from the system, because it differs between platforms.
    const std::string refused = std::make_error_code(std::errc::connection_refused).message();
    EXPECT_TRUE(
        session.err.ends_with("Error: stream did not contain valid UTF-8\n" + refused + "\n"))
        << session.err;
}

TEST_F(ConsoleAtAKeyboard, CreateSuperownerAsksForTheLeftOutPassword) {
    // No superowner is made beforehand, since making one is what this test does.
    start_reference_engine(false);
    const PtyResult asked =
        run_in_pty(program_path("QUILLMAR_BIN"), {"create-superowner", "--username", "ann"},
                   {.environment = environment(),
                    .script = {{"password: ", "typed-pw" + k_enter}},
                    .separate_stderr = true});
    EXPECT_FALSE(asked.timed_out) << asked.terminal << asked.err;
    EXPECT_EQ(asked.exit_status, 0) << asked.err;
    // Compared whole: the password is shown as stars, and the prompt comes before any word about
    // the engine.
    EXPECT_EQ(asked.err,
              "password: ********\nEngine is running\nStatus: true\n\"Superowner created\"\n");
    EXPECT_EQ((asked.terminal + asked.err).find("typed-pw"), std::string::npos) << "echoed";
    // Logging in with the typed password shows that it reached the engine unchanged, which the
    // stars cannot show.
    EXPECT_TRUE(accepts_request(R"(["list-owners"], ["ann", "typed-pw"])"));
}

TEST_F(ConsoleAtAKeyboard, CreateSuperownerTakesTheLeftOutPasswordFromTheEnvironment) {
    const std::vector<std::string> line{"create-superowner", "--username", "eve"};
    // Without a terminal there is nobody to ask, so the left-out password is an error with status
    // 2. This run comes before the engine is started, and its output says nothing of an engine:
    // the arguments are refused first.
    const RunResult missing = run_program(program_path("QUILLMAR_BIN"), line,
                                          {.environment = environment(), .input = {}});
    EXPECT_EQ(missing.exit_status, 2);
    EXPECT_EQ(missing.err,
              "--password is required\nRun with --help for more information.\n"
              "--password may also be given in QUILLMAR_PASSWORD\n");

    start_reference_engine(false);
    // The variable is set in a copy, so the run above had no password from anywhere.
    auto env = environment();
    env["QUILLMAR_PASSWORD"] = "env-pw";
    const RunResult taken =
        run_program(program_path("QUILLMAR_BIN"), line, {.environment = env, .input = {}});
    EXPECT_EQ(taken.exit_status, 0) << taken.err;
    EXPECT_EQ(taken.err, "Engine is running\nStatus: true\n\"Superowner created\"\n");
    EXPECT_TRUE(accepts_request(R"(["list-owners"], ["eve", "env-pw"])"));
}

// The engine judges the words: at a terminal every line is sent as piped
// input sends it, after the same prompts, whether or not the command table
// knows its words; once the engine calls it invalid, the table's hint
// follows. Only an unknown command word stays unsent, with its suggestion.
TEST_F(ConsoleAtAKeyboard, ATerminalSendsWhatPipedInputSendsAndHintsAfterTheRefusal) {
    // Plays the same lines twice, typed and then piped, against one server that refuses
    // everything, and compares the two sets of requests.
    ScriptedServer server({R"({"status":false,"error":"Invalid request: from the engine"})"
                           "\n"});
    configure_port(server.port());
    const struct {
        std::string line;
        // Whether the command brings up the superowner prompts, which decides what the script
        // answers and what the piped input has to supply.
        bool credentialed;
        std::string hint;
    } cases[] = {
        {"create-store w1 w2", true, "Usage: create-store store <store>\n"},
        {"create-keyspace k1 k2 k3 k4 persistent", true, "Unknown keyword `k1`"},
        {"remove-keyspace persistent", true,
         "Missing keywords `store`, `keyspace`\nUsage: remove-keyspace"},
        {"setup hots example.org", false,
         "Unknown keyword `hots`, did you mean `host`?\nUsage: setup [host <host>] [port "
         "<port>]\n"},
        {"create-stor store s", false, "Command is not recognized\nDid you mean `create-store`?\n"},
    };
    std::vector<PtyStep> script;
    std::string piped_input;
    std::vector<std::string> hints;
    for (const auto& c : cases) {
        script.push_back({k_prompt, c.line + k_enter});
        piped_input += c.line + "\n";
        if (c.credentialed) {
            // The full prompts come back in every case because a refused credential is not
            // remembered, so there is no offer to take with Enter.
            append(script, {{"superowner: ", "root" + k_enter}, {"password", "pw" + k_enter}});
            // Piped input carries the user name alone; the password comes from QUILLMAR_PASSWORD
            // in the piped run.
            piped_input += "root\n";
        }
        hints.push_back(c.hint);
    }
    script.push_back({k_prompt, "exit" + k_enter});
    const PtyResult session = console(script, fake_engine_environment());
    EXPECT_FALSE(session.timed_out) << session.terminal << session.err;
    expect_in_order(session.err, hints);
    const std::string answer = "Status: false\nInvalid request: from the engine\n";
    std::size_t answers = 0;
    // Moving one past each match lets the next search find the following one.
    for (std::size_t at = 0; (at = session.err.find("Status: false", at)) != std::string::npos;
         ++at)
        ++answers;
    // Five lines were typed and four were sent; `create-stor` stopped in the console.
    EXPECT_EQ(answers, 4u) << "the engine's answers alone: " << session.err;
    const auto at_terminal = server.requests();
    // Must hold before the piped run, because the comparison at the end skips exactly four
    // requests.
    ASSERT_EQ(at_terminal.size(), 4u);

    auto env = fake_engine_environment();
    env["QUILLMAR_PASSWORD"] = "pw";
    const RunResult piped = run_program(program_path("QUILLMAR_BIN"), {"console"},
                                        {.environment = env, .input = piped_input});
    EXPECT_EQ(piped.err.find("Usage:"), std::string::npos) << piped.err;
    const auto all = server.requests();
    // The server's list goes on growing over both runs, so the piped requests are those after the
    // first four. They must match in order, words and credentials.
    EXPECT_EQ(std::vector<std::string>(all.begin() + 4, all.end()), at_terminal);
}

// Piped input keeps its bytes: the same wrong lines go to the engine, whose
// answer is all that is shown.
TEST_F(ConsoleAtAKeyboard, PipedWrongLinesAreSentAndOnlyTheEngineAnswers) {
    // `setup port 70000` goes out as well, although no port can be above 65535: the range is left
    // to the engine to judge.
    ScriptedServer server({"{\"status\":false,\"error\":\"Invalid request: from the engine\"}\n"});
    configure_port(server.port());
    const RunResult piped =
        run_program(program_path("QUILLMAR_BIN"), {"console"},
                    {.environment = fake_engine_environment(),
                     .input = "setup hots example.org\nsetup port 70000\ncreate-stor store s\n"});
    // The input has no `exit`; reaching its end finishes the console with status 0.
    EXPECT_EQ(piped.exit_status, 0) << piped.err;
    const std::string answer = "Status: false\nInvalid request: from the engine\n";
    // From the banner's last word on, the bytes are fixed: two answers with no hint after them,
    // then the plain message for `create-stor`, without the suggestion a terminal would get.
    EXPECT_TRUE(piped.err.ends_with("quit:\n" + answer + answer + "Command is not recognized\n"))
        << piped.err;
    // The extra parentheses keep the preprocessor from taking the commas between the braces for
    // macro arguments.
    EXPECT_EQ(
        server.requests(),
        (std::vector<std::string>{R"({"raw": ["setup", "hots", "example.org"], "credentials": []})",
                                  R"({"raw": ["setup", "port", "70000"], "credentials": []})"}));
}

// Every file under `root`, with its bytes.
std::map<std::string, std::string> files_under(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Directories have no bytes to read and are passed over. The path is the key, so a failed
        // search can name the file.
        if (entry.is_regular_file()) files[entry.path().string()] = read_file_bytes(entry.path());
    }
    return files;
}

// A credential the engine accepted is offered at the next prompt of its
// form; Enter alone takes it without a password prompt. `logout` and a
// refused credential forget it, and it is written nowhere.
TEST_F(ConsoleAtAKeyboard, TheConsoleAsksOnceAndForgetsWhenTold) {
    start_reference_engine(false);
    // Long and unlike any other text in the session, so finding it in a file or in the output can
    // only mean that it leaked.
    const std::string password = "remembered-only-in-memory";
    ASSERT_TRUE(accepts_request(R"(["create-superowner", "username", "root", "password", ")" +
                                password + R"("], [])"));
    std::vector<PtyStep> script{
        {k_prompt, "create-owner username alice password alice-pw" + k_enter},
        {"superowner: ", "root" + k_enter},
        {"password", password + k_enter}};
    // The name in the offer comes from the credential that `create-owner` was just accepted with.
    append(script, again_as_root("create-store store s1"));
    // The owner form has a memory of its own.
    append(script, {{k_prompt, "get-structure-available" + k_enter},
                    {"username: ", "alice" + k_enter},
                    {"password", "alice-pw" + k_enter},
                    {k_prompt, "get-structure-available" + k_enter},
                    {"username [alice]: ", k_enter},
                    {k_prompt, "logout" + k_enter},
                    {k_prompt, "create-store store s2" + k_enter},
                    {"superowner: ", "root" + k_enter},
                    {"password", password + k_enter},
                    // A name typed at the offer asks for its password.
                    {k_prompt, "create-store store s3" + k_enter},
                    {"superowner [root]: ", "root" + k_enter},
                    {"password", "wrong" + k_enter},
                    {k_prompt, "create-store store s4" + k_enter},
                    {"superowner: ", "root" + k_enter},
                    {"password", password + k_enter},
                    {k_prompt, "get-structure-available" + k_enter},
                    {"username: ", "alice" + k_enter},
                    {"password", "alice-pw" + k_enter}});
    script.push_back({k_prompt, "exit" + k_enter});
    const PtyResult session = console(script, environment());
    EXPECT_FALSE(session.timed_out) << session.terminal << session.err;
    EXPECT_EQ(session.exit_status, 0);
    const std::string structure = "Status: true\n{}\n";
    // In order: alice, store s1, her structure twice, s2 after `logout`, the refusal for s3, s4
    // with the right password, and the structure once more.
    expect_in_order(session.err, {"\"Owner created\"", "\"Store created\"", structure, structure,
                                  "\"Store created\"", "Invalid superowner credentials",
                                  "\"Store created\"", structure});
    std::size_t password_prompts = 0;
    for (std::size_t at = 0; (at = session.err.find("password: ", at)) != std::string::npos; ++at)
        ++password_prompts;
    // Asked for `create-owner`, alice's first request, s2, the wrong one for s3, s4 and alice
    // again after `logout` forgot her too. Store s1 and her second request took the offer.
    EXPECT_EQ(password_prompts, 6u) << "none where Enter took the remembered credential";
    EXPECT_TRUE(
        accepts_request(R"(["remove-store", "store", "s1"], ["root", ")" + password + R"("])"));
    // s3 was refused for its wrong password, so it does not exist and cannot be removed; s1 above
    // does, although it was created by Enter alone.
    EXPECT_FALSE(
        accepts_request(R"(["remove-store", "store", "s3"], ["root", ")" + password + R"("])"));
    // Covers whatever the session left below its home, the history included.
    for (const auto& [path, bytes] : files_under(home.path()))
        EXPECT_EQ(bytes.find(password), std::string::npos) << path;
    EXPECT_EQ((session.terminal + session.err).find(password), std::string::npos) << "echoed";
}

// A remembered credential belongs to the address that accepted it: once the
// configuration sends requests elsewhere, the plain prompt is shown and the
// credential is forgotten, also when the address comes back.
TEST_F(ConsoleAtAKeyboard, ARememberedCredentialStaysWithItsAddress) {
    const std::string accepted = R"({"status":true,"payload":"ok"})"
                                 "\n";
    ScriptedServer first({accepted});
    ScriptedServer second({accepted});
    configure_port(first.port());
    // Makes a step's action that points the configuration at the given server. It holds the server
    // by reference, so the server has to outlive the script's run; both are locals declared before
    // it.
    const auto move_to = [this](const ScriptedServer& server) {
        return [this, &server] { configure_port(server.port()); };
    };
    std::vector<PtyStep> script = as_root("list-owners");
    // The port changes while the console sits at its prompt, so the entered line already finds the
    // new address. Going back to the first server brings the plain prompt as well, not the old
    // offer.
    append(script, {{k_prompt, "list-owners" + k_enter, {}, move_to(second)},
                    {"superowner: ", "root" + k_enter},
                    {"password", "other-pw" + k_enter},
                    {k_prompt, "list-owners" + k_enter, {}, move_to(first)},
                    {"superowner: ", "root" + k_enter},
                    {"password", "pw" + k_enter},
                    {k_prompt, "exit" + k_enter}});
    const PtyResult session = console(script, fake_engine_environment());
    EXPECT_FALSE(session.timed_out) << session.terminal << session.err;
    EXPECT_EQ(session.terminal.find("superowner [root]"), std::string::npos) << session.terminal;
    const std::string sent = R"({"raw": ["list-owners"], "credentials": ["root", ")";
    // The first server gets `pw` twice and the second only `other-pw`, so neither address saw the
    // other's password.
    EXPECT_EQ(first.requests(), (std::vector<std::string>{sent + R"(pw"]})", sent + R"(pw"]})"}));
    EXPECT_EQ(second.requests(), (std::vector<std::string>{sent + R"(other-pw"]})"}));
}

// Ctrl-C while `restart` waits for the engine leaves the status on its own line.
TEST_F(ConsoleAtAKeyboard, CtrlCDuringRestartLeavesTheStatusOnItsOwnLine) {
    // Standard error is not split off here, because the test is about how the echoed ^C and the
    // status share one screen. The short delay lets `restart` reach its wait before the interrupt.
    const PtyResult session =
        run_in_pty(program_path("QUILLMAR_BIN"), {"console"},
                   {.environment = fake_engine_environment(),
                    .script = {{k_prompt, "restart" + k_enter},
                               {"Engine stopped", k_ctrl_c, std::chrono::milliseconds(100)},
                               {"Engine started", ""},
                               {k_prompt, "exit" + k_enter}}});
    EXPECT_FALSE(session.timed_out) << session.terminal;
    // The terminal echoes ^C without a line end, so the console has to add one before the status.
    EXPECT_NE(session.terminal.find("^C\r\nEngine started"), std::string::npos) << session.terminal;
}

}  // namespace
}  // namespace quillmar::testing
