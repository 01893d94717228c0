// SPDX-License-Identifier: Apache-2.0
// The real front end against the real reference engine, both from the
// build's bin folder, each test with its own HOME and port. They start engine
// processes, so CTest runs them one at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "file_bytes.hpp"
#include "front_end_test.hpp"
#include "in_order.hpp"
#include "loopback_client.hpp"
#include "pty_runner.hpp"
#include "reference_engine/commands.hpp"
#include "reference_engine/messages.hpp"
#include "test_configuration.hpp"

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;
namespace messages = reference_engine::messages;

// Carries no credentials, so the tests also use it as a probe: an answer of status true shows that
// the engine serves requests.
const std::string k_enable_reports = R"({"raw": ["enable-reports"], "credentials": []})";
const std::string k_create_superowner =
    R"({"raw": ["create-superowner", "username", "root", "password", "pw"], "credentials": []})";

// Builds the whole answer line, newline included, so a test can compare it for equality. The error
// text goes in without JSON escaping, so a message with a quote or backslash would not match what
// a JSON writer produces.
std::string refused(std::string_view error) {
    return R"({"status":false,"error":")" + std::string(error) + "\"}\n";
}

// The local addresses listening on `port`, as the kernel's socket tables
// write them (0100007F is 127.0.0.1, 00000000 every IPv4 interface).
std::vector<std::string> listening_addresses(std::uint16_t port) {
    constexpr std::string_view k_listening = "0A";
    // Holds the colon, four hex digits and the terminating zero, six bytes in all. The digits are
    // upper case and padded because the kernel writes them that way: port 8080 becomes ":1F90".
    char port_text[8];
    std::snprintf(port_text, sizeof port_text, ":%04X", port);
    std::vector<std::string> addresses;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::istringstream rows(read_file_bytes(table));
        std::string row;
        std::getline(rows, row);  // the heading
        while (std::getline(rows, row)) {
            std::istringstream fields(row);
            std::string slot, local, remote, state;
            // Only the first four columns matter. They are separated by blanks, so stream
            // extraction is enough, and the rest of the row is left unread.
            fields >> slot >> local >> remote >> state;
            if (state == k_listening && local.ends_with(port_text)) {
                // Drops the five characters of the port suffix: "0100007F:1F90" gives "0100007F".
                addresses.push_back(local.substr(0, local.size() - 5));
            }
        }
    }
    // Sorting makes the result independent of the order of rows in the tables. The IPv6 loopback,
    // which starts with zeros, comes before "0100007F", and the tests below rely on that order.
    std::ranges::sort(addresses);
    return addresses;
}

// Where the engine listens on `port`, as `status --json` lists it: loopback,
// and its IPv6 form where this machine has one.
std::vector<std::string> listed_listening(std::uint16_t port) {
    // The result depends on the live socket tables, so call this while the engine is listening.
    // Two listening addresses are taken as the IPv4 and IPv6 loopback pair; one means IPv4 alone.
    const std::string number = std::to_string(port);
    std::vector<std::string> listed{"127.0.0.1:" + number};
    if (listening_addresses(port).size() == 2) listed.push_back("[::1]:" + number);
    return listed;
}

// The same as the text names it.
std::string shown_listening(std::uint16_t port) {
    const auto listed = listed_listening(port);
    return listed.size() == 1 ? listed[0] : listed[0] + ", " + listed[1];
}

// NO_COLOR keeps escape sequences out of the output, since these tests compare it byte for byte.
class ReferenceEngineTest : public FrontEndTest {
protected:
    ReferenceEngineTest() : FrontEndTest({.variables = {{"NO_COLOR", "1"}}}) {}

    // The engine run by hand: it tells on standard error why it cannot start.
    RunResult run_engine(const Environment& extra = {}) const {
        // Bypasses the front end, so standard error is the engine's own. The call returns a
        // finished run with its exit status, so use it only where the start is expected to fail.
        return run_program(bin_folder() + "/quillmar_bin", {},
                           {.environment = environment(extra), .input = {}});
    }

    std::string state_file() const {
        return (home.path() / ".quillmar/engine/state.qlmr").string();
    }
};

// Follows one state through a console session, a restart inside it and a full stop and start,
// checking that owners, stores and the superowner are still there each time.
TEST_F(ReferenceEngineTest, AFirstSessionSurvivesRestarts) {
    start_engine();
    const RunResult created =
        run({"create-superowner", "--username", "root", "--password", "root-pw"});
    EXPECT_EQ(created.err, "Engine is running\nStatus: true\n\"Superowner created\"\n");
    EXPECT_EQ(created.exit_status, 0);
    // Kept to be compared with the processes running after the console's `restart`.
    const auto first = home_engines.running();
    ASSERT_EQ(first.size(), 1u);

    const std::string prompt = "quillmar> ";
    const std::vector<PtyStep> as_superowner{{"superowner: ", "root\n"}, {"password", "root-pw\n"}};
    // Once accepted, the console offers the credential again: Enter takes it.
    const std::vector<PtyStep> offered{{"superowner [root]: ", "\n"}};
    std::vector<PtyStep> script;
    // Queues one console command: wait for the prompt, type the line, then go through the
    // credential prompts it is expected to raise. A command that asks for nothing gets an empty
    // list, and the next step waits for the prompt again.
    const auto command = [&](const std::string& line, const std::vector<PtyStep>& credentials) {
        script.push_back({prompt, line + "\n"});
        script.insert(script.end(), credentials.begin(), credentials.end());
    };
    // The first command that needs the superowner types the name and password in full; the later
    // ones take up the offered credential.
    command("create-owner username alice password alice-pw", as_superowner);
    command("create-store store orders", offered);
    command("create-keyspace store orders keyspace events persistent cache 10", offered);
    command("grant-to username alice store orders", offered);
    command("list-owners", offered);
    // Asks for an owner's login, which has its own prompt and is remembered apart from the
    // superowner's: the second time the prompt offers alice, while list-owners still offers root.
    command("get-structure-available", {{"username: ", "alice\n"}, {"password", "alice-pw\n"}});
    // The list-owners after this one must print the same owners as before, which it can only do if
    // the new engine read them back from the state file. The offered credential outlives the
    // restart too.
    command("restart", {});
    command("list-owners", offered);
    // Typing the name instead of pressing Enter leads to a new password prompt, so a wrong
    // password can be given for a known owner.
    command("get-structure-available",
            {{"username [alice]: ", "alice\n"}, {"password", "wrong\n"}});
    command("exit", {});
    const PtyResult session =
        run_in_pty(program_path("QUILLMAR_BIN"), {"console"},
                   {.environment = environment(), .script = script, .separate_stderr = true});
    EXPECT_FALSE(session.timed_out) << session.terminal << session.err;
    EXPECT_EQ(session.exit_status, 0);

    // Expected twice below, once on each side of "Engine stopped".
    const std::string owners = "Status: true\n{\n  \"alice\": [\n    \"orders\"\n  ]\n}\n";
    expect_in_order(session.err,
                    {"Engine is running\n", "Status: true\n\"Owner created\"\n",
                     "Status: true\n\"Store created\"\n", "Status: true\n\"Keyspace created\"\n",
                     "Status: true\n\"Access granted\"\n", owners,
                     "Status: true\n{\n  \"orders\": {\n    \"events\": {\n      \"cache\": 10,\n"
                     "      \"compression\": false,\n      \"distributed\": false,\n"
                     "      \"persistent\": true,\n      \"snapshots\": false\n    }\n  }\n}\n",
                     "Engine stopped\n", owners, "Status: false\nInvalid credentials\n"});
    // The start message goes to standard output, which is the terminal here, while the answers go
    // to standard error. That is why the session keeps the two apart.
    expect_in_order(session.terminal, {"Engine started"});
    // The state file is searched as raw bytes, so a password stored as plain text anywhere in it
    // would be found.
    for (const std::string secret : {"root-pw", "alice-pw"}) {
        EXPECT_EQ(session.err.find(secret), std::string::npos) << "a password was shown";
        EXPECT_EQ(read_file_bytes(state_file()).find(secret), std::string::npos)
            << "a password was stored in the clear";
    }
    const auto second = home_engines.running();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second, first) << "restart runs a new engine";

    // `home` stops the engine, and the process list must then be empty.
    const RunResult stopped = run({"home"});
    EXPECT_EQ(stopped.err, "Engine stopped\n");
    EXPECT_TRUE(home_engines.running().empty());

    start_engine();
    // Other credentials than the first ones are refused, so a superowner created before the
    // restarts cannot be replaced by repeating the command. An answer with status false makes the
    // subcommand exit with 1.
    const RunResult again = run({"create-superowner", "--username", "x", "--password", "y"});
    EXPECT_EQ(again.err,
              "Engine is running\nStatus: false\nSuperowner credentials already exist\n");
    EXPECT_EQ(again.exit_status, 1);
}

// The engine reads its address at start: after `setup`, `restart` applies it.
// With no engine running, `restart` starts one.
TEST_F(ReferenceEngineTest, RestartAppliesANewPort) {
    start_engine();
    const std::uint16_t moved = unused_port();
    // Changes only the configuration. The running engine keeps its old port, so the next request
    // goes to the new port and fails there.
    ASSERT_EQ(run({"setup", "--port", std::to_string(moved)}).exit_status, 0);
    EXPECT_EQ(run({"enable-reports"}).exit_status, 1) << "it still listens on the old port";

    const RunResult restarted = run({"restart"});
    // The two halves of a restart are reported on different streams: the stop on standard error,
    // the start on standard output.
    EXPECT_EQ(restarted.err, "Engine stopped\n");
    EXPECT_EQ(restarted.out, "Engine started\n");
    EXPECT_EQ(restarted.exit_status, 0);
    // Wait for the new port before sending, so that the request below cannot come before the
    // engine listens.
    ASSERT_TRUE(wait_until_listening(moved));
    EXPECT_EQ(run({"enable-reports"}).exit_status, 0);

    ASSERT_EQ(run({"home"}).exit_status, 0);
    const RunResult started = run({"restart"});
    EXPECT_EQ(started.err, "Engine has not been running\n");
    EXPECT_EQ(started.out, "Engine started\n");
    EXPECT_EQ(started.exit_status, 0);
}

TEST_F(ReferenceEngineTest, HostileClientsGetAnErrorAndHoldUpNoOne) {
    start_engine();
    // Stays open until the test ends, so every exchange below also shows that an idle connection
    // blocks nobody.
    LoopbackClient silent(port);  // connects and never writes

    const std::size_t limit = std::size_t{1} << 20;
    // Pads a valid request with spaces, which JSON ignores after the closing brace, to exactly
    // 1048576 characters. Length is then the only thing that could get it refused.
    std::string longest = k_enable_reports;
    longest.resize(limit, ' ');
    EXPECT_TRUE(exchange_line(port, longest).starts_with("{\"status\":true,"))
        << "1 MiB is allowed";
    LoopbackClient oversized(port);
    // One byte over the limit, followed by a valid request on the same connection. Reading to the
    // end finds a single answer, so the engine closes the connection after the refusal and leaves
    // the second request unanswered.
    oversized.send(std::string(limit + 1, 'a') + "\n" + k_enable_reports + "\n");
    EXPECT_EQ(oversized.read_to_end(),
              "{\"status\":false,\"error\":\"Invalid request: the request line is longer than "
              "its limit of 1048576 bytes\"}\n");

    // In turn: no JSON at all, bytes that are not valid UTF-8, an object without its closing
    // brace, and an escape that JSON does not have. Only the start of the answer is compared, as
    // the detail in parentheses differs.
    for (const std::string garbage : {"garbage", "\xff\xfe", "{\"raw\": [\"enable-reports\"]",
                                      "{\"raw\": [\"\\u{d800}\"], \"credentials\": []}"}) {
        EXPECT_TRUE(exchange_line(port, garbage)
                        .starts_with("{\"status\":false,\"error\":\"Invalid request: the line "
                                     "is not a request ("))
            << garbage;
    }
    EXPECT_TRUE(exchange_line(port, k_enable_reports).starts_with("{\"status\":true,"))
        << "served while a silent client is connected";
    const RunResult enabled = run({"enable-reports"});
    EXPECT_EQ(enabled.exit_status, 0) << enabled.err;

    // Lists that grow with every request are bounded: an address of almost
    // 1 MiB, and one peer too many, are refused and kept nowhere.
    const std::string huge = R"({"raw": ["whitelist-peers", ")" + std::string(limit - 100, 'p') +
                             R"("], "credentials": []})";
    std::string many = R"({"raw": ["whitelist-peers")";
    // The `<=` is deliberate: it adds one name more than the list may hold, from peer0 up to the
    // number of the limit itself.
    for (std::size_t i = 0; i <= reference_engine::k_max_address_list_entries; ++i)
        many += ", \"peer" + std::to_string(i) + "\"";
    many += R"(], "credentials": []})";
    // The rest of the request takes 51 characters, so with limit - 100 letters the line has
    // 1048527, just under the line limit. The refusal therefore comes from the check on the
    // address length.
    EXPECT_EQ(exchange_line(port, huge),
              refused(messages::address_too_long(reference_engine::k_max_address_length)));
    EXPECT_EQ(exchange_line(port, many),
              refused(messages::list_full("peers", reference_engine::k_max_address_list_entries)));
    // An exact size, so refused peers that lengthened the file would be noticed.
    EXPECT_EQ(fs::file_size(state_file()), 4160u) << "the state holds no peer";
}

// Logins with a wrong password, far more than the engine hashes at once: the
// excess is refused as busy at once, and a request without credentials is
// answered while the rest are still being checked or held back.
TEST_F(ReferenceEngineTest, AFloodOfWrongPasswordsHoldsUpNoRequestWithoutCredentials) {
    start_engine();
    ASSERT_TRUE(exchange_line(port, k_create_superowner).starts_with("{\"status\":true,"));
    constexpr int k_flood = 40;
    const std::string wrong = R"({"raw": ["list-owners"], "credentials": ["root", "wrong"]})";
    // Sized before the first thread starts and never resized, so each thread can write its own
    // element without a lock. The elements are read only after the threads are joined.
    std::vector<std::string> answers(k_flood);
    // `unanswered` counts down from the full 40, and a thread lowers it only once its answer is
    // stored.
    std::atomic<int> busy = 0, unanswered = k_flood;
    std::vector<std::thread> flood;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, so the threads must be joined before these locals go out of
        // scope.
        flood.emplace_back([&, i] {
            answers[i] = exchange_line(port, wrong);
            if (answers[i] == refused(messages::k_busy)) ++busy;
            --unanswered;
        });
    }
    // Once some are refused as busy, the engine holds its full share of them.
    for (int wait = 0; busy == 0 && wait < 2000; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string answer = exchange_line(port, k_enable_reports);
    // Read right after the answer and before the joins, after which it would be 0. A value above 0
    // means the request without credentials overtook logins sent before it.
    const int still_waiting = unanswered;
    for (auto& thread : flood)
        thread.join();

    EXPECT_TRUE(answer.starts_with("{\"status\":true,")) << answer;
    EXPECT_GT(still_waiting, 0) << "answered before the flood was through";
    const int rejected =
        static_cast<int>(std::ranges::count(answers, refused("Invalid superowner credentials")));
    EXPECT_GT(busy, 0);
    EXPECT_GT(rejected, 0);
    // Any third outcome, such as a lost connection or another error, would leave the sum below 40.
    EXPECT_EQ(busy + rejected, k_flood) << "every request got one of the two answers";
}

// The default host, 0.0.0.0, means this machine alone unless the operator
// says otherwise; then the log says the engine can be reached from others.
TEST_F(ReferenceEngineTest, TheDefaultHostListensOnLoopbackUnlessAllIsAsked) {
    const std::string loopback_v4 = "0100007F";
    // The kernel prints an IPv6 address as four 32-bit words in the machine's byte order, so on a
    // little-endian machine the final 1 of ::1 appears as 01000000.
    const std::string loopback_v6 = "00000000000000000000000001000000";
    const fs::path log = home.path() / ".quillmar/engine/engine.log";
    start_engine();
    const auto addresses = listening_addresses(port);
    // Both results are right: IPv4 loopback alone, or the pair on a machine that has IPv6
    // loopback. The pair is written in sorted order.
    EXPECT_TRUE(addresses == std::vector<std::string>{loopback_v4} ||
                addresses == (std::vector<std::string>{loopback_v6, loopback_v4}))
        << ::testing::PrintToString(addresses);
    EXPECT_TRUE(exchange_line(port, k_enable_reports).starts_with("{\"status\":true,"));
    // A start on loopback has nothing to report, so the log file is not even created.
    EXPECT_FALSE(fs::exists(log)) << read_file_bytes(log);
    EXPECT_EQ(run({"home"}).err, "Engine stopped\n");

    for (const std::string not_one : {"0", "yes"}) {
        start_engine({{"QUILLMAR_LISTEN_ALL", not_one}});
        // The IPv4 entry sorts last whether or not there is an IPv6 one. Listening on every
        // interface would put "00000000" here instead.
        EXPECT_EQ(listening_addresses(port).back(), loopback_v4) << not_one;
        EXPECT_EQ(run({"home"}).err, "Engine stopped\n");
    }

    start_engine({{"QUILLMAR_LISTEN_ALL", "1"}});
    EXPECT_EQ(listening_addresses(port), std::vector<std::string>{"00000000"});
    EXPECT_TRUE(exchange_line(port, k_enable_reports).starts_with("{\"status\":true,"));
    const std::string logged = read_file_bytes(log);
    // Skips the time stamp: ten characters of date, a T, eight of time, a Z and a blank make 21.
    // The remainder is compared whole, so this message must be the only line in the log.
    EXPECT_EQ(logged.substr(21), messages::listening_beyond_loopback({"0.0.0.0"}, port) + "\n");
}

// The steps build on each other: every failed start adds a line to the same log, which is compared
// at the end. A start added or moved here changes the list of expected messages.
TEST_F(ReferenceEngineTest, StartIsRefusedWithAReasonAndNothingIsReplaced) {
    start_engine();
    const RunResult second = run_engine();
    EXPECT_EQ(second.err, messages::port_in_use("0.0.0.0", port) + "\n");
    EXPECT_EQ(second.exit_status, 1);

    const std::string secret(44, 'k');
    // Setting the secret takes superowner credentials, so the superowner has to exist first.
    EXPECT_TRUE(exchange_line(port, k_create_superowner).starts_with("{\"status\":true,"));
    EXPECT_TRUE(exchange_line(port, R"({"raw": ["set-prod-secret", ")" + secret +
                                        R"("], "credentials": ["root", "pw"]})")
                    .starts_with("{\"status\":true,"));
    // The secret is checked when an engine starts, so the running one has to stop before the
    // refusals below can be seen.
    EXPECT_EQ(run({"home"}).err, "Engine stopped\n");

    // The front end says why, from what the engine wrote to its log.
    EXPECT_EQ(run({"hunt"}).err,
              "Engine has not started\n" + std::string(messages::k_secret_missing) + "\n");
    EXPECT_EQ(run_engine().err, std::string(messages::k_secret_missing) + "\n");
    EXPECT_EQ(run_engine({{"QUILLMAR_PROD_SECRET", secret + "x"}}).err,
              std::string(messages::k_secret_mismatch) + "\n");
    // With the right secret the same state opens again, so the refused starts did not harm it.
    start_engine({{"QUILLMAR_PROD_SECRET", secret}});
    EXPECT_EQ(run({"home"}).err, "Engine stopped\n");

    std::string damaged = read_file_bytes(state_file());
    // Flips one bit and leaves the length as it was, so the content check has to notice it, not a
    // check on size.
    damaged[80] ^= 1;
    write_file_bytes(state_file(), damaged);
    // The right secret is passed, which rules it out as the reason. The run by hand below passes
    // none and still reports the damage, so the damage is found before a missing secret is.
    EXPECT_EQ(run({"hunt"}, {{"QUILLMAR_PROD_SECRET", secret}}).err,
              "Engine has not started\n" +
                  messages::state_unreadable(state_file(), "Data integrity check failed") + "\n");
    EXPECT_EQ(run_engine().err,
              messages::state_unreadable(state_file(), "Data integrity check failed") + "\n");
    EXPECT_EQ(read_file_bytes(state_file()), damaged) << "a damaged state file is kept as it is";

    // Each failed start left its reason, with the time, in the engine's log.
    const std::string state_damaged =
        messages::state_unreadable(state_file(), "Data integrity check failed");
    // One entry for each refused start, in order: the port in use, the secret missing through
    // `hunt` and by hand, the wrong secret, then the damaged state both ways. The two successful
    // starts add nothing.
    const std::string expected[] = {messages::port_in_use("0.0.0.0", port),
                                    std::string(messages::k_secret_missing),
                                    std::string(messages::k_secret_missing),
                                    std::string(messages::k_secret_mismatch),
                                    state_damaged,
                                    state_damaged};
    const fs::path log = home.path() / ".quillmar/engine/engine.log";
    std::istringstream lines(read_file_bytes(log));
    const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z ");
    std::string line;
    for (const std::string& message : expected) {
        ASSERT_TRUE(std::getline(lines, line)) << "missing: " << message;
        // The pattern ends with the blank after the Z and is exactly 21 characters long, so it has
        // to match the whole piece cut off here.
        EXPECT_TRUE(std::regex_search(line.substr(0, 21), stamp)) << line;
        EXPECT_EQ(line.substr(21), message);
    }
    // No line may be left over, so each failure was logged once.
    EXPECT_FALSE(std::getline(lines, line)) << line;
    // Readable and writable by the owner alone, with no rights for group or others.
    EXPECT_EQ(fs::status(log).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ReferenceEngineTest, WhyTheEngineDidNotStartFollowsTheSpecifiedLine) {
    // Something else of this user's holds the port: each start fails, and
    // each says why with only its own line of the log.
    ScriptedServer holder({R"({"status":true})"
                           "\n"});
    ASSERT_TRUE(write_configuration(home.path(), holder.port()));
    const std::string why =
        "Engine has not started\n" + messages::port_in_use("0.0.0.0", holder.port()) + "\n";
    // The second round matters: the log then holds two reasons, and printing the whole log instead
    // of the newest line would show both.
    for (int start = 0; start < 2; ++start) {
        const RunResult hunted = run({"hunt"});
        EXPECT_EQ(hunted.err, why);
        EXPECT_EQ(hunted.exit_status, 1);
    }
    // The failed start does not stop the request. It goes to whatever listens at the configured
    // address, and the scripted answer is printed after the reason.
    const RunResult sent = run({"enable-reports"});
    EXPECT_EQ(sent.err, why + "Status: true\n") << "the holder is this user's, so it is asked";
    const RunResult console = run({"console"});
    EXPECT_NE(console.err.find(why), std::string::npos) << console.err;

    // No engine runs: status says so, with the reason, though the holder
    // (this user's) listens at the configured address.
    const RunResult status = run({"status", "--json"});
    // Exit status 3 means that no engine runs, even though something accepts connections on the
    // port.
    EXPECT_EQ(status.exit_status, 3) << status.out << status.err;
    const auto report = nlohmann::json::parse(status.out, nullptr, false);
    // Each default is a value the check would reject, here true where false is expected, so a
    // missing key fails too.
    EXPECT_EQ(report.value("engine_running", true), false) << status.out;
    EXPECT_EQ(report.value("listener_owner", ""), "this_user") << status.out;
    EXPECT_EQ(report.value("last_start_message", ""),
              messages::port_in_use("0.0.0.0", holder.port()))
        << status.out;
}

TEST_F(ReferenceEngineTest, ScriptsReadTheAnswersAndTheStatusAsJson) {
    EXPECT_EQ(run({"status"}).exit_status, 3);
    start_engine();
    const RunResult created =
        run({"create-superowner", "--json", "--username", "root", "--password", "pw"});
    // With --json the answer moves to standard output, and the note about the engine stays on
    // standard error, so a script can parse the output as it is.
    EXPECT_EQ(created.err, "Engine is running\n");
    EXPECT_EQ(created.exit_status, 0);
    const auto answer = nlohmann::json::parse(created.out, nullptr, false);
    EXPECT_EQ(answer.value("status", false), true) << created.out;
    EXPECT_EQ(answer.value("payload", ""), "Superowner created") << created.out;
    // One newline in all: the answer is a single line, which suits programs that read line by
    // line.
    EXPECT_EQ(std::count(created.out.begin(), created.out.end(), '\n'), 1) << created.out;

    const auto running = home_engines.running();
    ASSERT_EQ(running.size(), 1u);
    const RunResult text = run({"status"});
    EXPECT_EQ(text.exit_status, 0) << text.out << text.err;
    // Compares only the first three lines; what follows them is left open.
    EXPECT_TRUE(text.out.starts_with("Engine: running, process " + std::to_string(running[0]) +
                                     ", listening on " + shown_listening(port) +
                                     "\nAddress: 0.0.0.0, port " + std::to_string(port) +
                                     "\nListener: this user's\n"))
        << text.out;
    const RunResult json = run({"status", "--json"});
    EXPECT_EQ(json.exit_status, 0);
    const auto report = nlohmann::json::parse(json.out, nullptr, false);
    EXPECT_EQ(report.value("engine_pid", 0), running[0]) << json.out;
    EXPECT_EQ(report.value("config_sound", false), true) << json.out;
}

// After `setup --port` the engine still listens where it started: `status`
// and, on a terminal, a refused request say where, until a restart.
TEST_F(ReferenceEngineTest, AnEngineThatListensElsewhereThanConfiguredIsNamed) {
    start_engine();
    // Taken before the port is changed in the configuration, while `port` is still the one both
    // sides use.
    const std::string listening = shown_listening(port);
    const std::uint16_t moved = unused_port();
    ASSERT_EQ(run({"setup", "--port", std::to_string(moved)}).exit_status, 0);
    const std::string elsewhere =
        "The engine listens on " + listening +
        " instead of the configured address; `quillmar restart` (or `restart` in the console) "
        "applies the configuration\n";
    // The system's own text for a refused connection, so the test does not depend on its wording.
    // Inside this test the name hides the function `refused`.
    const std::string refused = std::make_error_code(std::errc::connection_refused).message();

    const auto running = home_engines.running();
    ASSERT_EQ(running.size(), 1u);
    const RunResult text = run({"status"});
    // The engine line names the old address and the address line the new port. Nothing listens on
    // the new one, so the listener line gives the connection error.
    EXPECT_TRUE(text.out.starts_with("Engine: running, process " + std::to_string(running[0]) +
                                     ", listening on " + listening + "\nAddress: 0.0.0.0, port " +
                                     std::to_string(moved) + "\nListener: none (" + refused +
                                     ")\n" + elsewhere + "Configuration: "))
        << text.out;
    // Exit status 1 stands between the other two seen in these tests: the engine runs, unlike 3,
    // but is not reachable as configured, unlike 0.
    EXPECT_EQ(text.exit_status, 1);
    const RunResult json = run({"status", "--json"});
    const auto report = nlohmann::json::parse(json.out, nullptr, false);
    EXPECT_EQ(report.value("engine_listening", nlohmann::json()),
              nlohmann::json(listed_listening(port)))
        << json.out;
    EXPECT_EQ(json.exit_status, 1);

    // Pipes keep their bytes; a terminal gets the line in place of the hint
    // to start the engine, from a subcommand and from the console.
    const RunResult piped = run({"enable-reports"});
    // Full equality, so a piped run gets the bare error without the line about the other address.
    EXPECT_EQ(piped.err, "Engine is running\n" + refused + "\n");
    EXPECT_EQ(piped.exit_status, 1);
    const PtyResult shown = run_in_pty(program_path("QUILLMAR_BIN"), {"enable-reports"},
                                       {.environment = environment(), .script = {}});
    // Compared as a whole, so a hint to start the engine printed as well would fail here.
    EXPECT_EQ(shown.terminal, on_terminal("Engine is running\n" + refused + "\n" + elsewhere));
    EXPECT_EQ(shown.exit_status, 1);
    const PtyResult console =
        run_in_pty(program_path("QUILLMAR_BIN"), {"console"},
                   {.environment = environment(),
                    .script = {{.wait_for = "quillmar> ", .send = "disable-reports\n"},
                               {.wait_for = "quillmar> ", .send = "exit\n"}}});
    // A search is enough here, as the console also prints its prompts and the typed commands.
    EXPECT_NE(console.terminal.find(on_terminal(refused + "\n" + elsewhere)), std::string::npos)
        << console.terminal;

    // Started again, the engine listens where the configuration says.
    EXPECT_EQ(run({"home"}).err, "Engine stopped\n");
    ASSERT_EQ(run({"hunt"}).out, "Engine started\n");
    ASSERT_TRUE(wait_until_listening(moved));
    const RunResult after = run({"status"});
    // Once the engine listens at the configured port, the line about the other address must be
    // gone and the exit status back to 0.
    EXPECT_EQ(after.out.find("instead of"), std::string::npos) << after.out;
    EXPECT_EQ(after.exit_status, 0) << after.out;
}

}  // namespace
}  // namespace quillmar::testing
