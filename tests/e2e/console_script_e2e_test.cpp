// SPDX-License-Identifier: Apache-2.0
// Console commands run by scripts against the reference engine: with no
// terminal at all (a new session, input from a file), and on a terminal with
// piped input. They start engine processes, so CTest runs them one at a time.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "file_bytes.hpp"
#include "front_end_test.hpp"
#include "loopback_client.hpp"
#include "pty_runner.hpp"

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;

// The superowner's password holds the characters the credentials file
// escapes.
const std::string k_password = "p:w\\x";
const std::string k_password_escaped = "p\\:w\\\\x";
// A script is told what would supply the password it could not have.
const std::string k_not_read = "Error: Failed to read password: set QUILLMAR_PASSWORD";

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class ConsoleScripts : public FrontEndTest {
protected:
    ConsoleScripts() : FrontEndTest({.variables = {{"NO_COLOR", "1"}}}) {}

    // The engine, running, with its superowner root.
    void start_engine() const {
        ASSERT_NO_FATAL_FAILURE(FrontEndTest::start_engine());
        const nlohmann::json create = {
            {"raw", {"create-superowner", "username", "root", "password", k_password}},
            {"credentials", nlohmann::json::array()}};
        ASSERT_TRUE(exchange_line(port, create.dump()).starts_with(R"({"status":true)"));
    }

    // `program` with `arguments` in a session of its own: no terminal to ask.
    RunResult run_detached(const std::string& program, std::vector<std::string> arguments,
                           const Environment& extra = {}, const std::string& input = {}) const {
        arguments.insert(arguments.begin(), {"-w", program});
        return run_program("/usr/bin/setsid", arguments,
                           {.environment = environment(extra), .input = input});
    }

    RunResult console(const std::vector<std::string>& arguments,
                      const Environment& extra = {}) const {
        std::vector<std::string> all{"console"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return run_detached(quillmar(), all, extra);
    }

    fs::path credentials_file() const { return home.path() / ".quillmar/credentials"; }

    void write_credentials(const fs::path& path, const std::string& lines, mode_t mode) const {
        write_file_bytes(path, lines);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
};

// The script the README shows, taken from it as it stands.
std::string readme_provisioning_script() {
    const std::string readme = read_file_bytes(QUILLMAR_README);
    const auto section = readme.find("\n## Scripts\n");
    const std::string fence = "```sh\n";
    const auto start = readme.find(fence, section);
    if (section == std::string::npos || start == std::string::npos) return {};
    const auto end = readme.find("```\n", start + fence.size());
    return readme.substr(start + fence.size(), end - start - fence.size());
}

TEST_F(ConsoleScripts, TheReadmeProvisioningScriptRunsWithoutATerminal) {
    const std::string script = readme_provisioning_script();
    ASSERT_NE(script.find("quillmar console"), std::string::npos) << script;
    const fs::path script_file = home.path() / "provision.sh";
    write_file_bytes(script_file, script);

    const auto started = std::chrono::steady_clock::now();
    const RunResult run = run_detached("/bin/sh", {script_file.string()});
    const auto took = std::chrono::steady_clock::now() - started;
    std::cout << "provisioning script: "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";

    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_EQ(count(run.err, "Status: true\n"), 5u) << run.err;
    EXPECT_EQ(run.err.find("password"), std::string::npos) << "nothing was asked: " << run.err;
    ASSERT_EQ(count(run.out, "\n"), 1u) << run.out;
    const auto answer = nlohmann::json::parse(run.out);
    EXPECT_EQ(answer["status"], true);
    EXPECT_EQ(answer["payload"]["orders"]["events"]["persistent"], true) << run.out;
    EXPECT_EQ(answer["payload"]["orders"]["events"]["cache"], 10) << run.out;
}

// The password of the superowner from the environment or from the
// credentials file, with `list-owners` as the probe: status 0 when the right
// password was found, 1 when a wrong one was sent or none could be had.
TEST_F(ConsoleScripts, PasswordsFromTheEnvironmentAndTheCredentialsFile) {
    start_engine();
    const std::string p = std::to_string(port);
    const fs::path elsewhere = home.path() / "kept-elsewhere";
    const std::string right = "Status: true\n";
    const std::string wrong = "Status: false\nInvalid superowner credentials\n";
    struct Case {
        std::string name;
        std::string file;  // none when empty
        mode_t mode = 0600;
        std::map<std::string, std::string> variables;
        int status;
        std::string err;  // what standard error holds
    };
    const Case cases[] = {
        {"variable", "", 0600, {{"QUILLMAR_PASSWORD", k_password}}, 0, right},
        {"variable before file",
         "*:*:*:wrong\n",
         0600,
         {{"QUILLMAR_PASSWORD", k_password}},
         0,
         right},
        {"wildcards, escapes", "*:*:root:" + k_password_escaped + "\n", 0600, {}, 0, right},
        {"configured host",
         "0.0.0.0:" + p + ":root:" + k_password_escaped + "\n",
         0600,
         {},
         0,
         right},
        {"localhost for 0.0.0.0",
         "localhost:" + p + ":root:" + k_password_escaped + "\n",
         0600,
         {},
         0,
         right},
        {"first match wins",
         "127.0.0.1:" + p + ":root:" + k_password_escaped + "\n*:*:*:wrong\n",
         0600,
         {},
         0,
         right},
        {"an earlier wrong one wins",
         "*:*:*:wrong\n*:*:root:" + k_password_escaped + "\n",
         0600,
         {},
         1,
         wrong},
        {"other port", "*:1:root:" + k_password_escaped + "\n", 0600, {}, 1, k_not_read},
        {"other user", "*:*:admin:" + k_password_escaped + "\n", 0600, {}, 1, k_not_read},
        {"open to others",
         "*:*:root:" + k_password_escaped + "\n",
         0644,
         {},
         1,
         credentials_file().string() + " may be read by other users; it is not used\n" +
             k_not_read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(credentials_file());
        if (!c.file.empty()) write_credentials(credentials_file(), c.file, c.mode);
        auto variables = c.variables;
        variables["QUILLMAR_SUPEROWNER"] = "root";
        const RunResult run = console({"--command", "list-owners"}, variables);
        EXPECT_EQ(run.exit_status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("superowner:"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }

    // With --host, the entries of that address apply, not the configured one's.
    fs::remove(credentials_file());
    write_credentials(
        credentials_file(),
        "0.0.0.0:" + p + ":root:wrong\n127.0.0.1:" + p + ":root:" + k_password_escaped + "\n",
        0600);
    const std::map<std::string, std::string> as_root{{"QUILLMAR_SUPEROWNER", "root"}};
    const RunResult configured = console({"--command", "list-owners"}, as_root);
    EXPECT_NE(configured.err.find(wrong), std::string::npos) << configured.err;
    const RunResult targeted =
        console({"--command", "list-owners", "--host", "127.0.0.1"}, as_root);
    EXPECT_EQ(targeted.exit_status, 0) << targeted.err;

    // Another file named by QUILLMAR_CREDENTIALS, and the warning once per run.
    fs::remove(credentials_file());
    write_credentials(elsewhere, "*:*:root:" + k_password_escaped + "\n", 0600);
    const RunResult chosen =
        console({"--command", "list-owners"},
                {{"QUILLMAR_SUPEROWNER", "root"}, {"QUILLMAR_CREDENTIALS", elsewhere.string()}});
    EXPECT_EQ(chosen.exit_status, 0) << chosen.err;
    write_credentials(credentials_file(), "*:*:root:" + k_password_escaped + "\n", 0640);
    const RunResult twice =
        console({"--keep-going", "--command", "list-owners", "--command", "list-owners"},
                {{"QUILLMAR_SUPEROWNER", "root"}});
    EXPECT_EQ(twice.exit_status, 1);
    EXPECT_EQ(count(twice.err, "it is not used"), 1u) << twice.err;
    EXPECT_EQ(count(twice.err, k_not_read), 2u) << twice.err;
}

TEST_F(ConsoleScripts, TheFirstFailureEndsTheRunUnlessToldToKeepGoing) {
    start_engine();
    const std::vector<std::string> commands{"--command",  "enable-reports", "--command",
                                            "list-owner", "--command",      "disable-reports"};
    const RunResult stopped = console(commands);
    EXPECT_EQ(stopped.exit_status, 1);
    EXPECT_EQ(stopped.out, "");
    EXPECT_TRUE(stopped.err.ends_with("Command is not recognized\nDid you mean `list-owners`?\n"))
        << stopped.err;
    EXPECT_EQ(count(stopped.err, "Status: true"), 1u);

    auto kept = commands;
    kept.insert(kept.begin(), "--keep-going");
    const RunResult went_on = console(kept);
    EXPECT_EQ(went_on.exit_status, 1);
    EXPECT_EQ(count(went_on.err, "Status: true"), 2u) << went_on.err;

    const RunResult fine =
        console({"--command", "enable-reports", "--command", "exit", "--command", "list-owner"});
    EXPECT_EQ(fine.exit_status, 0) << fine.err;

    // An exchange that fails is told, where a piped console is silent.
    configure_port(unused_port());
    const RunResult unreachable = console({"--command", "enable-reports"});
    EXPECT_EQ(unreachable.exit_status, 1);
    EXPECT_NE(unreachable.err.find("onnection refused"), std::string::npos) << unreachable.err;
}

TEST_F(ConsoleScripts, ScriptFilesAndStandardInput) {
    start_engine();
    const fs::path script = home.path() / "commands.txt";
    write_file_bytes(script, "enable-reports\r\n\n   \ndisable-reports\n");
    const RunResult from_file = console({"--file", script.string()});
    EXPECT_EQ(from_file.exit_status, 0) << from_file.err;
    EXPECT_EQ(count(from_file.err, "Status: true"), 2u) << from_file.err;

    // The superowner's name, then the next command: as a piped console reads them.
    const RunResult from_input =
        run_detached(program_path("QUILLMAR_BIN"), {"console", "--file", "-"},
                     {{"QUILLMAR_PASSWORD", k_password}}, "list-owners\nroot\nenable-reports\n");
    EXPECT_EQ(from_input.exit_status, 0) << from_input.err;
    EXPECT_EQ(from_input.out, "");
    EXPECT_EQ(count(from_input.err, "Status: true"), 2u) << from_input.err;

    // A pipe is a script too, as `--file <(...)` gives one: only the files
    // the program keeps must be regular.
    auto env = environment();
    env["QUILLMAR"] = program_path("QUILLMAR_BIN");
    const RunResult from_pipe = run_program(
        "/usr/bin/setsid",
        {"-w", "/bin/bash", "-c", R"("$QUILLMAR" console --file <(printf 'enable-reports\n'))"},
        {.environment = env, .input = {}, .timeout = std::chrono::seconds(20)});
    EXPECT_EQ(from_pipe.exit_status, 0) << from_pipe.err;
    EXPECT_EQ(count(from_pipe.err, "Status: true"), 1u) << from_pipe.err;

    const RunResult missing = console({"--file", (home.path() / "none").string()});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "Could not read the script " + (home.path() / "none").string() +
                               ": No such file or directory\n");
    const PtyResult shown =
        run_in_pty(program_path("QUILLMAR_BIN"),
                   {"console", "--file", (home.path() / "n\x1b]0;X\x07one").string()},
                   {.environment = environment(), .script = {}});
    EXPECT_EQ(shown.exit_status, 1);
    EXPECT_EQ(shown.terminal, "Could not read the script " + home.path().string() +
                                  "/n\\u{1b}]0;X\\u{7}one: No such file or directory\r\n");
}

TEST_F(ConsoleScripts, JsonPutsEachAnswerAloneOnStandardOutput) {
    start_engine();
    const RunResult run =
        console({"--json", "--keep-going", "--command", "enable-reports", "--command",
                 "generate-new-secret", "--command", "list-owners", "--command", "list-owners"},
                {{"QUILLMAR_SUPEROWNER", "root"}, {"QUILLMAR_PASSWORD", k_password}});
    EXPECT_EQ(run.exit_status, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<nlohmann::json> answers;
    for (std::string line; std::getline(lines, line);) {
        ASSERT_TRUE(nlohmann::json::accept(line)) << line;
        answers.push_back(nlohmann::json::parse(line));
    }
    ASSERT_EQ(answers.size(), 4u) << run.out;
    EXPECT_EQ(answers[0]["status"], true);
    EXPECT_EQ(answers[1]["secret"].get<std::string>().size(), 44u);
    EXPECT_EQ(answers[2], answers[3]);
    EXPECT_EQ(answers[2]["status"], true);
    EXPECT_EQ(run.err, "Engine is running\n") << "only the engine check speaks to people";

    // A failed answer is still an answer on standard output.
    const RunResult refused =
        console({"--json", "--command", "list-owners"},
                {{"QUILLMAR_SUPEROWNER", "root"}, {"QUILLMAR_PASSWORD", "wrong"}});
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(nlohmann::json::parse(refused.out)["status"], false) << refused.out;
}

// On a terminal with the commands piped in, a password found in the
// credentials file is not asked for there, and the user name is the pipe's
// next line; piped output is otherwise what it always was.
TEST_F(ConsoleScripts, PipedInputOnATerminalTakesThePasswordFromTheFile) {
    start_engine();
    write_credentials(credentials_file(), "*:*:root:" + k_password_escaped + "\n", 0600);
    auto env = environment();
    env["TERM"] = "dumb";
    env["QUILLMAR"] = program_path("QUILLMAR_BIN");
    const PtyResult session = run_in_pty(
        "/bin/sh", {"-c", "printf 'list-owners\\nroot\\n' | \"$QUILLMAR\" console 2>/dev/null"},
        {.environment = env, .script = {}});
    EXPECT_FALSE(session.timed_out);
    EXPECT_EQ(session.exit_status, 0);
    EXPECT_EQ(session.terminal, "quillmar> superowner: quillmar> ");
}

}  // namespace
}  // namespace quillmar::testing
