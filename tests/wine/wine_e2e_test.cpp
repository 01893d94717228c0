// SPDX-License-Identifier: Apache-2.0
// The Windows programs of a `windows` preset build, run under wine: the
// subcommands against the Linux build's results, requests and the console
// against the Windows reference engine, and `hunt`/`home` both with the
// system's tools and, where they are missing, with a process snapshot.
//
// All tests share one wine prefix (made once per run by wine_prefix.sh, a
// CTest fixture) and so one Windows profile folder, which each test empties
// first; they run one at a time. Standard streams are captured into files:
// an engine started under wine keeps the Linux standard error of whatever
// started the front end, and a pipe would stay open as long as the engine.
// The outputs are compared byte for byte: line feeds stay line feeds.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "exec_arguments.hpp"
#include "fake_engines.hpp"
#include "file_bytes.hpp"
#include "loopback_client.hpp"
#include "process_runner.hpp"
#include "pty_runner.hpp"
#include "quillmar_external_utils/integrity_file.hpp"
#include "reference_engine/messages.hpp"
#include "temp_home.hpp"

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;
using Variables = std::map<std::string, std::string>;
using Words = std::vector<std::string>;

const fs::path k_windows_bin = QUILLMAR_WINDOWS_BIN_DIR;
const fs::path k_helpers = QUILLMAR_WINE_HELPERS_DIR;
const fs::path k_run = QUILLMAR_WINE_RUN_DIR;
const fs::path k_prefix = k_run / "prefix";
const std::string k_wine = QUILLMAR_WINE;
const std::string k_linux_quillmar = QUILLMAR_LINUX_BIN;
const fs::path k_system32 = k_prefix / "drive_c" / "windows" / "system32";

// Which process tools the prefix offers.
enum class Tools {
    none,      // neither wmic.exe nor tasklist.exe, as on a current Windows 11
    wine,      // wine's own (its wmic has no `where`, its tasklist prints nothing)
    answering  // stand-ins that answer as Windows 10's tools do; wine's taskkill
};

// A free TCP port on the loopback address, for the engine of one test.
int free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// Waits, within a generous bound, until something accepts connections on the
// loopback port: a wine engine may still be starting when `hunt` returns.
bool accepts_connections(int port) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        const bool connected =
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        if (connected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The Windows profile folder of the prefix: drive_c/users/<user>.
fs::path profile_folder() {
    for (const auto& entry : fs::directory_iterator(k_prefix / "drive_c" / "users")) {
        if (entry.is_directory() && entry.path().filename() != "Public") return entry.path();
    }
    throw std::runtime_error("the prefix has no user folder");
}

// Runs a program with its standard streams in files.
RunResult run_into_files(const std::string& program, const Words& arguments,
                         const Variables& environment, const std::string& input) {
    const TempHome streams;
    const fs::path in = streams.path() / "in";
    const fs::path out = streams.path() / "out";
    const fs::path err = streams.path() / "err";
    write_file_bytes(in, input);
    const ExecArguments exec(program, arguments, environment);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        const int in_fd = ::open(in.c_str(), O_RDONLY);
        const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(127);
        ::dup2(in_fd, 0);
        ::dup2(out_fd, 1);
        ::dup2(err_fd, 2);
        ::execve(program.c_str(), exec.argv(), exec.envp());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file_bytes(out),
            read_file_bytes(err)};
}

class Wine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(k_prefix)) << "the wine_prefix fixture has not run";
        m_profile = profile_folder();
        fs::remove_all(quillmar_folder());
        use_tools(Tools::none);
    }

    void TearDown() override { fs::remove_all(quillmar_folder()); }

    fs::path quillmar_folder() const { return m_profile / ".quillmar"; }
    fs::path config() const { return quillmar_folder() / "settings" / "config.qlmr"; }

    void use_tools(Tools tools) {
        m_tools = tools;
        const fs::path wmic = k_system32 / "wbem" / "wmic.exe";
        const fs::path tasklist = k_system32 / "tasklist.exe";
        fs::remove(wmic);
        fs::remove(tasklist);
        const auto put = [](const fs::path& from, const fs::path& to) {
            fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        };
        if (tools == Tools::wine) {
            put(k_run / "original_tools" / "wmic.exe", wmic);
            put(k_run / "original_tools" / "tasklist.exe", tasklist);
        } else if (tools == Tools::answering) {
            put(k_helpers / "wmic.exe", wmic);
            put(k_helpers / "tasklist.exe", tasklist);
        }
    }

    Variables environment(const Variables& extra = {}) const {
        Variables variables{
            {"WINEPREFIX", k_prefix.string()},
            {"WINEDEBUG", "-all"},
            {"HOME", (k_run / "home").string()},
            {"TMPDIR", (k_run / "tmp").string()},
            {"PATH", "/usr/bin:/bin"},
            // wine reads the Linux command line in the locale's encoding.
            {"LC_ALL", "C.UTF-8"},
            {"QUILLMAR_PERMITS", "800"},
        };
        // Wine prefers its built-in tasklist to a file of the same name.
        if (m_tools == Tools::answering) variables["WINEDLLOVERRIDES"] = "tasklist.exe,wmic.exe=n";
        for (const auto& [name, value] : extra)
            variables[name] = value;
        return variables;
    }

    // quillmar.exe (or another Windows program) under wine.
    RunResult run_windows(const Words& arguments, const Variables& extra = {},
                          const std::string& input = {},
                          const fs::path& program = k_windows_bin / "quillmar.exe") const {
        Words words{program.string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return run_into_files(k_wine, words, environment(extra), input);
    }

    // The Linux build with a home folder of its own.
    RunResult run_linux(const Words& arguments, const fs::path& home) const {
        return run_program(k_linux_quillmar, arguments,
                           {.environment = {{"HOME", home.string()},
                                            {"PATH", "/nonexistent"},
                                            {"QUILLMAR_PERMITS", "800"}},
                            .input = {}});
    }

    // Both builds give the same exit status and the same bytes on both
    // streams.
    void expect_same(const Words& arguments, const RunResult& windows, const RunResult& linux) {
        const std::string label = ::testing::PrintToString(arguments);
        EXPECT_EQ(windows.exit_status, linux.exit_status) << label;
        EXPECT_EQ(windows.out, linux.out) << label;
        EXPECT_EQ(windows.err, linux.err) << label;
    }

    // The engines this run's wine started, as Linux sees them.
    std::vector<pid_t> wine_engines() const { return m_engines.running(); }

    // A configuration for an engine of this test alone: loopback, free port.
    void prepare_engine_configuration() {
        m_port = free_port();
        ASSERT_EQ(run_windows({"expiration-check", "1000"}).exit_status, 0);
        ASSERT_EQ(run_windows({"setup", "--host", "127.0.0.1", "--port", std::to_string(m_port)})
                      .exit_status,
                  0);
    }

    int port() const { return m_port; }

    // One start, a second start, two stops: the texts, streams and statuses
    // of starting and stopping, and the engine really there and then gone.
    void expect_start_and_stop_cycle() {
        prepare_engine_configuration();
        const RunResult started = run_windows({"hunt"});
        EXPECT_EQ(started.exit_status, 0);
        EXPECT_EQ(started.out, "Engine started\n");
        EXPECT_EQ(started.err, "");
        EXPECT_EQ(wine_engines().size(), 1u);

        const RunResult again = run_windows({"hunt"});
        EXPECT_EQ(again.exit_status, 0);
        EXPECT_EQ(again.out, "");
        EXPECT_EQ(again.err, "Engine is running\n");
        EXPECT_EQ(wine_engines().size(), 1u);

        const RunResult stopped = run_windows({"home"});
        EXPECT_EQ(stopped.exit_status, 0);
        EXPECT_EQ(stopped.out, "");
        EXPECT_EQ(stopped.err, "Engine stopped\n");
        EXPECT_TRUE(wine_engines().empty());

        const RunResult none = run_windows({"home"});
        EXPECT_EQ(none.exit_status, 0);
        EXPECT_EQ(none.out, "");
        EXPECT_EQ(none.err, "Engine has not been running\n");
    }

private:
    fs::path m_profile;
    Tools m_tools = Tools::none;
    int m_port = 0;
    HomeEngines m_engines{k_run / "home"};  // kills what a failed test left running
};

TEST_F(Wine, VersionHelpAndParserErrorsMatchTheLinuxBuild) {
    const TempHome home;
    const Words cases[] = {
        {"version"},
        {"help"},
        {"--help"},
        {"-V"},
        {},
        {"bogus"},
        {"setup", "--help"},
        {"setup", "--port", "70000"},
        {"expiration-check"},
        {"expiration-check", "-1"},
    };
    for (const Words& arguments : cases) {
        expect_same(arguments, run_windows(arguments), run_linux(arguments, home.path()));
    }
    EXPECT_FALSE(fs::exists(quillmar_folder()));
}

// An unpaired surrogate cannot come from a Linux command line, so a
// Windows helper starts quillmar.exe with one.
TEST_F(Wine, AnArgumentThatIsNotUtf16IsRejectedLikeOneThatIsNotUtf8) {
    const TempHome home;
    const RunResult windows = run_windows({(k_windows_bin / "quillmar.exe").string(), "tls-paths",
                                           "--cert", "{lone-surrogate}", "--key", "k"},
                                          {}, {}, k_helpers / "launch.exe");
    const RunResult linux = run_linux({"tls-paths", "--cert", "\xFF", "--key", "k"}, home.path());
    EXPECT_NE(linux.exit_status, 0);
    EXPECT_EQ(windows.exit_status, linux.exit_status);
    EXPECT_EQ(windows.err, linux.err);
    EXPECT_FALSE(fs::exists(quillmar_folder()));
}

TEST_F(Wine, ConfigurationSubcommandsWriteTheBytesOfTheLinuxBuild) {
    const TempHome home;
    const fs::path linux_config = home.path() / ".quillmar" / "settings" / "config.qlmr";
    // Until the TLS paths are set, each build names its own home folder:
    // Windows as the profile folder, a backslash and the relative part with
    // its forward slashes, every backslash doubled in the JSON.
    const std::string windows_home =
        "C:\\\\users\\\\" + profile_folder().filename().string() + "\\\\";
    const std::string linux_home = home.path().string() + "/";
    const auto expected_windows_bytes = [&] {
        const std::string bytes = read_file_bytes(linux_config);
        std::string body = bytes.substr(64);
        body.erase(body.find_last_not_of(' ') + 1);
        for (std::size_t at; (at = body.find(linux_home)) != std::string::npos;) {
            body.replace(at, linux_home.size(), windows_home);
        }
        return external_utils::integrity_digest(body) + external_utils::pad_to_block(body);
    };

    const Words steps[] = {
        {"setup", "--host", "127.0.0.1", "--port", "21999"},  // no file yet: fails
        {"default-permits", "1000"},                          // likewise
        {"expiration-check", "77"},
        {"setup", "--host", "127.0.0.1", "--port", "21999"},
        {"default-permits", "1000"},
        {"snapshot-rate", "5"},
        {"expiration-check", "18446744073709551615"},
        {"tls-paths", "--cert", "C:\\certs\\\xC3\xA4.crt", "--key", "k\"ey"},
        {"setup"},
    };
    for (const Words& step : steps) {
        expect_same(step, run_windows(step), run_linux(step, home.path()));
        EXPECT_EQ(fs::exists(config()), fs::exists(linux_config));
        if (fs::exists(linux_config)) {
            EXPECT_EQ(read_file_bytes(config()), expected_windows_bytes())
                << ::testing::PrintToString(step);
        }
    }
    // The TLS paths are the same texts now, so the whole files are.
    EXPECT_EQ(read_file_bytes(config()), read_file_bytes(linux_config));

    // A damaged file is kept beside the fresh one, on both, and the warning
    // names the copy in each system's own form.
    write_file_bytes(config(), "damaged");
    write_file_bytes(linux_config, "damaged");
    const Words replace{"snapshot-rate", "9"};
    const auto warned = [](const std::string& backup) {
        return "Warning: the unreadable configuration file was kept as " + backup +
               "\nStatus: true\n";
    };
    const RunResult windows = run_windows(replace);
    const RunResult linux = run_linux(replace, home.path());
    EXPECT_EQ(windows.exit_status, 0);
    EXPECT_EQ(linux.exit_status, 0);
    EXPECT_EQ(windows.err, warned("C:\\users\\" + profile_folder().filename().string() +
                                  "\\.quillmar/settings/config.qlmr.bak"));
    EXPECT_EQ(linux.err, warned(linux_config.string() + ".bak"));
    EXPECT_EQ(read_file_bytes(config()), expected_windows_bytes());
    EXPECT_EQ(read_file_bytes(config().string() + ".bak"), "damaged");
}

TEST_F(Wine, RequestsAndTheConsoleReachTheWindowsReferenceEngine) {
    prepare_engine_configuration();
    ASSERT_EQ(run_windows({"hunt"}).out, "Engine started\n");
    ASSERT_TRUE(accepts_connections(port()));

    const RunResult created =
        run_windows({"create-superowner", "--username", "root", "--password", "root-pw"});
    EXPECT_EQ(created.exit_status, 0);
    EXPECT_EQ(created.out, "");
    EXPECT_EQ(created.err, "Engine is running\nStatus: true\n\"Superowner created\"\n");
    // Its state lives in the same profile folder, hashes only.
    const std::string state = read_file_bytes(quillmar_folder() / "engine" / "state.qlmr");
    EXPECT_NE(state.find("$argon2id$v=19$m=65536,t=2,p=1$"), std::string::npos);
    EXPECT_EQ(state.find("root-pw"), std::string::npos);
    const RunResult twice =
        run_windows({"create-superowner", "--username", "root", "--password", "root-pw"});
    EXPECT_EQ(twice.exit_status, 1);
    EXPECT_NE(twice.err.find("Status: false\n"), std::string::npos) << twice.err;
    for (const std::string command : {"enable-reports", "disable-reports"}) {
        const RunResult sent = run_windows({command});
        EXPECT_EQ(sent.exit_status, 0) << command;
        EXPECT_NE(sent.err.find("Status: true\n"), std::string::npos) << sent.err;
    }
    // For scripts: the answer, and the status, alone on standard output.
    const RunResult json = run_windows({"enable-reports", "--json"});
    EXPECT_EQ(json.exit_status, 0) << json.err;
    EXPECT_TRUE(json.out.starts_with(R"({"status":true,)")) << json.out;
    EXPECT_EQ(json.err, "Engine is running\n");
    const RunResult status = run_windows({"status", "--json"});
    EXPECT_EQ(status.exit_status, 0) << status.out << status.err;
    EXPECT_TRUE(status.out.starts_with(R"({"engine_running":true,"engine_pid":)")) << status.out;
    EXPECT_EQ(status.err, "");
    // From a socket no Windows process owns (this Linux test), the same
    // command is refused: its user cannot be told.
    EXPECT_EQ(exchange_line(static_cast<std::uint16_t>(port()),
                            R"({"raw": ["enable-reports"], "credentials": []})"),
              R"({"status":false,"error":")" +
                  std::string(reference_engine::messages::k_not_the_engine_user) + "\"}\n");

    // Piped input: the banner, one prompt per line, a new secret made
    // locally, a forwarded command answered by the engine, end at `exit`.
    const RunResult console =
        run_windows({"console"}, {}, "generate-new-secret\nwhitelist-peers x\nexit\n");
    EXPECT_EQ(console.exit_status, 0) << console.err;
    EXPECT_EQ(console.out, "quillmar> quillmar> quillmar> ");
    const std::string& err = console.err;
    EXPECT_TRUE(std::regex_search(
        err, std::regex("\nEngine is running\nEnter your command or type 'exit' to quit:\n"
                        "[^\\s]{44}\nStatus: true\n\\{\n  \"discovery\": \"\",\n  \"peers\": \\[\n"
                        "    \"x\"\n")))
        << err;

    // A command with credentials needs a console for the password; piped
    // input has none.
    const RunResult prompt = run_windows({"console"}, {}, "list-owners\nroot\n");
    EXPECT_EQ(prompt.exit_status, 1);
    EXPECT_NE(prompt.err.find("Failed to read password\n"), std::string::npos) << prompt.err;

    EXPECT_EQ(run_windows({"home"}).err, "Engine stopped\n");
    EXPECT_TRUE(wine_engines().empty());
    EXPECT_EQ(run_windows({"status"}).exit_status, 3);
}

TEST_F(Wine, WithoutWmicAndTasklistAProcessSnapshotFindsAndStopsTheEngine) {
    use_tools(Tools::none);
    expect_start_and_stop_cycle();
}

TEST_F(Wine, WithToolsThatAnswerAsWindows10sDoTheToolsFindAndStopTheEngine) {
    use_tools(Tools::answering);
    expect_start_and_stop_cycle();
}

TEST_F(Wine, WithWinesOwnToolsTheAnswersAreTakenAsGiven) {
    use_tools(Tools::wine);
    prepare_engine_configuration();
    // Wine's tasklist prints nothing: a listing too short to name a process.
    const RunResult none = run_windows({"home"});
    EXPECT_EQ(none.exit_status, 0);
    EXPECT_EQ(none.out, "Engine has not been running\n");
    // Wine's wmic answers the query with nothing: not running, so it starts.
    const RunResult started = run_windows({"hunt"});
    EXPECT_EQ(started.exit_status, 0);
    EXPECT_EQ(started.out, "Engine started\n");
    EXPECT_EQ(wine_engines().size(), 1u);
}

TEST_F(Wine, TheEngineIsFoundOnPathWhenItIsNotBesideTheFrontEnd) {
    prepare_engine_configuration();
    const fs::path alone = k_run / "front_end_alone";
    fs::create_directories(alone);
    fs::copy_file(k_windows_bin / "quillmar.exe", alone / "quillmar.exe",
                  fs::copy_options::overwrite_existing);

    const RunResult missing = run_windows({"hunt"}, {}, {}, alone / "quillmar.exe");
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_TRUE(missing.err.starts_with("Failed to start engine: ")) << missing.err;

    const RunResult found =
        run_windows({"hunt"}, {{"WINEPATH", k_windows_bin.string()}}, {}, alone / "quillmar.exe");
    EXPECT_EQ(found.exit_status, 0);
    EXPECT_EQ(found.out, "Engine started\n");
    EXPECT_EQ(run_windows({"home"}).err, "Engine stopped\n");
}

// On wine's console (here on a pseudo-terminal 12 rows high) the console's
// help, taller than the window, goes to PAGER through cmd; the help of one
// command fits and does not; QUILLMAR_PAGER set to nothing turns paging off.
// wine has no `more`, so the pager is one of its tools that copies what it
// reads (the lines with an "e"). wine draws each character of the console's
// output between cursor sequences, so the steps wait by time.
TEST_F(Wine, TheConsolesHelpTallerThanTheWindowGoesThroughThePager) {
    const fs::path paged = k_prefix / "drive_c" / "paged.txt";
    const auto session = [&](const Variables& pager) {
        fs::remove(paged);
        Variables extra{{"TERM", "xterm"}, {"PAGER", "find \"e\" > C:\\paged.txt"}};
        extra.insert(pager.begin(), pager.end());
        // An address of its own: the console starts no engine for it.
        const Words arguments{(k_windows_bin / "quillmar.exe").string(),
                              "console",
                              "--host",
                              "127.0.0.1",
                              "--port",
                              std::to_string(free_port())};
        const std::chrono::seconds pause(4);
        return run_in_pty(
            k_wine, arguments,
            {.environment = environment(extra),
             .script = {{.wait_for = "", .send = "help create-store\r", .pause = pause},
                        {.wait_for = "", .send = "help\r", .pause = pause},
                        {.wait_for = "", .send = "exit\r", .pause = pause}},
             .timeout = std::chrono::seconds(30),
             .rows = 12,
             .columns = 80});
    };
    const PtyResult through_pager = session({});
    EXPECT_FALSE(through_pager.timed_out);
    EXPECT_EQ(through_pager.exit_status, 0);
    ASSERT_TRUE(fs::exists(paged));
    const std::string shown = read_file_bytes(paged);
    EXPECT_NE(shown.find("Owners and access\r\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("  create-store store <store>\r\n      Create a store\r\n"),
              std::string::npos);
    EXPECT_EQ(shown.find("Asks for"), std::string::npos) << "the short help was paged";

    const PtyResult off = session({{"QUILLMAR_PAGER", ""}});
    EXPECT_EQ(off.exit_status, 0);
    EXPECT_FALSE(fs::exists(paged));
}

// Off a console there is no colour unless it is forced.
TEST_F(Wine, ColourOnlyWhenForcedOffAConsole) {
    EXPECT_EQ(run_windows({"home"}).err, "Engine has not been running\n");
    EXPECT_EQ(run_windows({"home"}, {{"CLICOLOR_FORCE", "1"}}).err,
              "\x1b[38;5;11mEngine has not been running\x1b[0m\n");
    EXPECT_EQ(run_windows({"home"}, {{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}}).err,
              "Engine has not been running\n");
}

}  // namespace
}  // namespace quillmar::testing
