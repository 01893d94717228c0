// SPDX-License-Identifier: Apache-2.0
// On a terminal, the front end's own failures are followed by a line with
// what the operator needs next; through pipes the bytes stay as they were.
// No engine is found on PATH, and whether one runs is asked of the system,
// so these run with the engine tests, one at a time.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "front_end_test.hpp"
#include "pty_runner.hpp"
#include "quillmar_external_utils/configuration_context.hpp"
#include "quillmar_external_utils/io_error.hpp"
#include "test_configuration.hpp"

namespace quillmar::testing {
namespace {

// Runs the same `quillmar` command with its output in pipes and in a pseudo-terminal and checks
// each against its own expected text. The ContextLines fixture starts with no configuration and no
// engine program, and its helpers write, damage or redirect the configuration file to bring a
// failure about. The first test walks a table of such failures, the second follows control
// characters from the host and HOME to the screen, and the last has an engine running. Because a
// run may change the file, its state has to be set before every run that depends on it.
const std::string k_not_found = "Failed to start engine: No such file or directory\n";
// What a terminal adds right after k_not_found; the piped expectations hold the first text without
// this one.
const std::string k_not_found_context = "`quillmar_bin` was not found on PATH\n";
// The blanks on both sides of the first line end belong to the message and are compared with it.
const std::string k_restart_notice =
    "Status: true \n Please restart the engine for changes to take effect\n";

class ContextLines : public FrontEndTest {
protected:
    // With no engine on PATH a command that needs one fails the same way each time. No
    // configuration is written in advance, so every test decides what the file holds, or that
    // there is none.
    ContextLines()
        : FrontEndTest({.engine = EngineOnPath::none,
                        .variables = {{"TERM", "xterm"}, {"NO_COLOR", "1"}},
                        .configured = false}) {}

    void write_setup(const std::string& host, std::uint16_t listen_port) const {
        ASSERT_TRUE(write_configuration(home.path(), listen_port, host));
    }

    // Starts from a sound file and changes one byte, so the file keeps its length and its form and
    // fails on the digest alone.
    void write_damaged() const {
        write_setup("0.0.0.0", port);
        // Opening for reading as well as writing keeps the contents; writing alone would empty the
        // file first.
        std::fstream file(config_path(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(70);
        file.put('#');  // inside the body: the digest no longer matches
    }
};

TEST_F(ContextLines, FollowTheFailuresOnATerminalAndLeavePipesAlone) {
    const std::string address = "127.0.0.1:" + std::to_string(port);
    const std::string nothing_listens = "Nothing listens on " + address +
                                        "; start the engine with `quillmar hunt` (or `restart` in "
                                        "the console)\n";
    // Expected after a request, after `settings` and after an edit alike, whatever each of them
    // says first.
    const std::string damaged = config_path() +
                                " is damaged; `quillmar settings --init` keeps it as a backup and "
                                "writes a fresh one\n";
    // One failure with its two expected outputs. `piped` is the whole of standard error unless
    // after_banner is set, while `shown` is a passage to be found somewhere on the terminal.
    struct Case {
        std::string name;
        std::function<void()> prepare;  // the configuration file's state before each run
        std::vector<std::string> arguments;
        // The default lets a case that types nothing leave the field out.
        std::string input{};            // typed on the terminal, or piped
        std::string piped;              // standard error through pipes: the bytes as ever
        bool after_banner = false;      // `piped` follows the console's banner
        std::string shown;              // on the terminal, among what else it shows
        bool small_file_limit = false;  // every write of the configuration fails
    };
    // The prepare functions refer to the fixture and run later, in the loop below, so building the
    // table touches no file. The last case relies on `setup` without --host putting the default
    // host back.
    const Case cases[] = {
        {.name = "no engine program, nothing listening",
         .prepare = [&] { write_setup("0.0.0.0", port); },
         .arguments = {"enable-reports"},
         .piped = k_not_found + "Connection refused\n",
         .shown = k_not_found + k_not_found_context + "Connection refused\n" + nothing_listens},
        {.name = "console, nothing listening",
         .prepare = [&] { write_setup("0.0.0.0", port); },
         .arguments = {"console"},
         .input = "disable-reports\nexit\n",
         .piped = k_not_found + "Enter your command or type 'exit' to quit:\n",
         .after_banner = true,
         .shown = "Connection refused\n" + nothing_listens},
        {.name = "damaged file, request",
         .prepare = [&] { write_damaged(); },
         .arguments = {"disable-reports"},
         .piped = k_not_found + "Data integrity check failed\n",
         .shown = "Data integrity check failed\n" + damaged},
        {.name = "damaged file, settings",
         .prepare = [&] { write_damaged(); },
         .arguments = {"settings"},
         .piped = "",
         .shown = "Configuration: " + config_path() +
                  ", not sound (Data integrity check failed)\n" + damaged},
        {.name = "damaged file, edit",
         .prepare = [&] { write_damaged(); },
         .arguments = {"default-permits", "25"},
         .piped = "Status: false \n Error reading files\n",
         .shown = "Status: false \n Error reading files\n" + damaged},
        {.name = "missing file, edit",
         .prepare = [&] { std::filesystem::remove(config_path()); },
         .arguments = {"tls-paths", "--cert", "c", "--key", "k"},
         .piped = "false \n Error reading files\n",
         .shown = "false \n Error reading files\n" + config_path() +
                  " does not exist; `quillmar settings --init` writes a fresh one\n"},
        {.name = "file not written",
         .prepare = [&] { write_setup("0.0.0.0", port); },
         .arguments = {"setup"},
         .piped = "Status: false \n Error saving files\n",
         .shown =
             "Status: false \n Error saving files\nConfiguration file: " + config_path() + "\n",
         .small_file_limit = true},
        {.name = "damaged file replaced",
         .prepare = [&] { write_damaged(); },
         .arguments = {"expiration-check", "5"},
         .piped = "Warning: the unreadable configuration file was kept as " + config_path() +
                  ".bak\nStatus: true\n",
         .shown = "Warning: the unreadable configuration file was kept as " + config_path() +
                  ".bak; the settings were reset to their defaults (host, port, paths)\n"
                  "Status: true\n"},
        {.name = "host put back, no engine running",
         .prepare = [&] { write_setup("10.1.2.3", port); },
         .arguments = {"setup", "--port", "8080"},
         .piped = k_restart_notice,
         .shown = "Status: true \n No engine runs: the changes take effect when it starts\n"
                  "The host was set back to its default, 0.0.0.0 (it was 10.1.2.3)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        std::string program = program_path("QUILLMAR_BIN");
        if (c.small_file_limit) {
            // The shell takes the word after its script as $0 and the rest as "$@", so exec runs
            // the program with its own arguments. The limit makes writing the file fail; ignoring
            // XFSZ, which lasts through exec, turns that into an error the program can report
            // instead of a signal that ends it.
            arguments.insert(arguments.begin(),
                             {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" \"$@\"", program});
            // Comes after the insertion, which still needs the program's own path.
            program = "/bin/sh";
        }

        c.prepare();
        const RunResult piped =
            run_program(program, arguments, {.environment = environment(), .input = c.input});
        // The banner's text is not under test, so a console case compares just the end.
        if (c.after_banner) {
            EXPECT_TRUE(piped.err.ends_with(c.piped)) << c.name << ":\n" << piped.err;
        } else {
            EXPECT_EQ(piped.err, c.piped) << c.name;
        }

        // Prepared again because the first run may have changed the file: `expiration-check`
        // replaces the damaged one, and the terminal run would then find nothing wrong.
        c.prepare();
        std::vector<PtyStep> script;
        // Both console lines are sent at the first prompt; `exit` waits in the terminal's input
        // until the console reads it.
        if (!c.input.empty()) script.push_back({.wait_for = "quillmar> ", .send = c.input});
        const PtyResult shown =
            run_in_pty(program, arguments, {.environment = environment(), .script = script});
        EXPECT_FALSE(shown.timed_out) << c.name;
        // The added lines are for the reader and must not alter the status a script would see.
        EXPECT_EQ(shown.exit_status, piped.exit_status) << c.name;
        // Searched for and not compared whole, since the terminal also shows prompts, echo and
        // standard output.
        EXPECT_NE(shown.terminal.find(on_terminal(c.shown)), std::string::npos) << c.name << ":\n"
                                                                                << shown.terminal;
    }
}

// A host and a HOME that hold escape sequences are taken as ever; wherever
// they are shown on a terminal they are braced, and pipes get their bytes.
TEST_F(ContextLines, OutsideHostsAndPathsAreBracedOnATerminalAndKeptInAPipe) {
    const std::string raw_host = "ho\x1b]0;X\x07st";
    const std::string shown_host = "ho\\u{1b}]0;X\\u{7}st";
    const std::filesystem::path raw_home = home.path() /
                                           "h\x1b[2J\xC2\x9B"
                                           "ome";
    const std::string raw_config = testing::config_path(raw_home);
    const std::string shown_config = testing::config_path(home.path() / "h\\u{1b}[2J\\u{9b}ome");
    ASSERT_TRUE(std::filesystem::create_directory(raw_home));
    ASSERT_TRUE(write_configuration(raw_home, port));
    auto env = environment();
    env["HOME"] = raw_home.string();
    const std::string program = program_path("QUILLMAR_BIN");
    const std::string port_text = std::to_string(port);
    // Every terminal run goes through here, so the search for raw control characters covers its
    // whole output and not just the line a test looks for.
    const auto on_pty = [&](const std::vector<std::string>& arguments) {
        const PtyResult shown = run_in_pty(program, arguments, {.environment = env, .script = {}});
        EXPECT_FALSE(shown.timed_out);
        EXPECT_FALSE(holds_raw_controls(shown.terminal)) << shown.terminal;
        return shown.terminal;
    };

    const RunResult set = run_program(program, {"setup", "--host", raw_host, "--port", port_text},
                                      {.environment = env, .input = {}});
    // Through a pipe the restart notice is the same whether or not an engine runs.
    EXPECT_EQ(set.err, k_restart_notice);
    EXPECT_EQ(set.exit_status, 0);

    // The piped forms are built from the raw host and path, so they hold the control bytes
    // themselves.
    const std::string address = "Address: " + raw_host + ", port " + port_text + "\n";
    const std::string configuration = "Configuration: " + raw_config + ", sound\n";
    const RunResult status = run_program(program, {"status"}, {.environment = env, .input = {}});
    EXPECT_NE(status.out.find(address + "Listener: "), std::string::npos) << status.out;
    EXPECT_NE(status.out.find(configuration), std::string::npos) << status.out;
    const std::string status_shown = on_pty({"status"});
    EXPECT_NE(status_shown.find(on_terminal("Address: " + shown_host + ", port " + port_text)),
              std::string::npos);
    EXPECT_NE(status_shown.find(on_terminal("Configuration: " + shown_config + ", sound\n")),
              std::string::npos);

    const std::string host_line = "\nhost: " + raw_host + " (default: 0.0.0.0)\n";
    EXPECT_NE(
        run_program(program, {"settings"}, {.environment = env, .input = {}}).out.find(host_line),
        std::string::npos);
    EXPECT_NE(
        on_pty({"settings"}).find(on_terminal("\nhost: " + shown_host + " (default: 0.0.0.0)\n")),
        std::string::npos);

    // Leaving out --host resets the host, so this has to follow the checks that read the odd host
    // back. The old value is quoted in the message and must be braced there too.
    EXPECT_NE(on_pty({"setup", "--port", port_text})
                  .find(on_terminal("The host was set back to its default, 0.0.0.0 (it was " +
                                    shown_host + ")\n")),
              std::string::npos);

    // A file refused for being a link is named in pipes too.
    std::filesystem::rename(raw_config, raw_config + ".real");
    // The sound file lives on under another name, so the refusal is due to the link and not to
    // what it leads to.
    std::filesystem::create_symlink(raw_config + ".real", raw_config);
    const std::string link(external_utils::k_symbolic_link_text);
    const RunResult refused =
        run_program(program, {"default-permits", "25"}, {.environment = env, .input = {}});
    EXPECT_TRUE(refused.err.starts_with(raw_config + link)) << refused.err;
    EXPECT_TRUE(on_pty({"default-permits", "25"}).starts_with(shown_config + link));

    // Removes the link and not its target, which leaves no file at the configured path.
    std::filesystem::remove(raw_config);
    EXPECT_NE(on_pty({"default-permits", "25"})
                  .find(on_terminal(shown_config +
                                    std::string(external_utils::k_missing_configuration_text))),
              std::string::npos);
}

TEST_F(ContextLines, TheRestartNoticeStaysWhileAnEngineRuns) {
    // Started ahead of `setup`, which asks the system whether an engine runs.
    fake_engines.start_directly();
    configure_port(port);
    const PtyResult shown = run_in_pty(program_path("QUILLMAR_BIN"), {"setup", "--port", "8080"},
                                       {.environment = environment(), .script = {}});
    // Compared whole, so any further line would fail the test. With no engine running, the table
    // above expects other words for the same command.
    EXPECT_EQ(shown.terminal, on_terminal(k_restart_notice));
}

}  // namespace
}  // namespace quillmar::testing
