// SPDX-License-Identifier: Apache-2.0
// One machine, two users: root (the test itself) and nobody, each with a
// home and an engine of their own. The engine takes commands without
// credentials only from its own user (or root); `hunt` and `home` see and stop
// only the caller's own engines; floods of other users' connections, bytes
// and guesses leave root's engine serving root. Needs root, to act as nobody.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <sstream>
#include <thread>

#include "fake_engines.hpp"
#include "file_bytes.hpp"
#include "loopback_client.hpp"
#include "process_runner.hpp"
#include "reference_engine/connection_limits.hpp"
#include "reference_engine/messages.hpp"
#include "reference_engine/server.hpp"
#include "scripted_server.hpp"
#include "temp_home.hpp"
#include "test_configuration.hpp"

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;

const std::string k_setpriv = "/usr/bin/setpriv";
const std::string k_bash = "/bin/bash";

// One user's side: a home whose configuration names a port of its own.
struct User {
    TempHome home;
    std::uint16_t port = unused_port();

    std::string config() const { return config_path(home.path()); }
    std::string state() const { return (home.path() / ".quillmar/engine/state.qlmr").string(); }
};

class TwoUsers : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as the user nobody as well";
        const passwd* account = ::getpwnam("nobody");
        if (account == nullptr || !fs::exists(k_setpriv)) {
            GTEST_SKIP() << "needs the user nobody and " << k_setpriv;
        }
        m_nobody_uid = account->pw_uid;
        m_nobody_gid = account->pw_gid;
        // Root of a user namespace that maps only the caller cannot become nobody.
        if (as_nobody("/bin/true", {}).exit_status != 0) {
            GTEST_SKIP() << "cannot run as the user nobody here (" << k_setpriv << " failed)";
        }
        ASSERT_EQ(foreign_engine_running(), "");
        for (User* user : {&root, &nobody}) {
            ASSERT_TRUE(write_configuration(user->home.path(), user->port));
        }
        for (const auto& entry : fs::recursive_directory_iterator(nobody.home.path())) {
            ASSERT_EQ(::lchown(entry.path().c_str(), m_nobody_uid, m_nobody_gid), 0);
        }
        ASSERT_EQ(::chown(nobody.home.path().c_str(), m_nobody_uid, m_nobody_gid), 0);
        fs::permissions(m_ready.path(), fs::perms::all);
        // The build folder may sit where nobody cannot reach it (a clone in
        // root's own home, 0700): both users run copies from a folder anyone
        // may read.
        fs::permissions(m_programs.path(), fs::perms::owner_all | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read |
                                               fs::perms::others_exec);
        const fs::path built = fs::path(program_path("QUILLMAR_BIN")).parent_path();
        for (const fs::path& program :
             {built / "quillmar", built / "quillmar_bin", fs::path(QUILLMAR_FLOOD_PEER)}) {
            fs::copy_file(program, m_programs.path() / program.filename());
        }
    }

    std::string quillmar() const { return (m_programs.path() / "quillmar").string(); }
    std::string flood_peer() const {
        return (m_programs.path() / fs::path(QUILLMAR_FLOOD_PEER).filename()).string();
    }

    std::map<std::string, std::string> environment(const User& user) const {
        return {{"HOME", user.home.path().string()},
                {"PATH", m_programs.path().string() + ":/usr/bin:/bin"},
                {"NO_COLOR", "1"}};
    }

    RunResult as_root(const std::vector<std::string>& arguments, const std::string& input = {},
                      const std::map<std::string, std::string>& extra = {}) const {
        auto env = environment(root);
        for (const auto& [name, value] : extra)
            env[name] = value;
        return run_program(quillmar(), arguments, {.environment = env, .input = input});
    }

    uid_t nobody_uid() const { return m_nobody_uid; }

    RunResult as_nobody(const std::string& program,
                        const std::vector<std::string>& arguments) const {
        return as_user(m_nobody_uid, program, arguments);
    }

    // Any user id will do: setpriv needs no account for it.
    RunResult as_user(uid_t uid, const std::string& program,
                      const std::vector<std::string>& arguments) const {
        std::vector<std::string> wrapped{"--reuid=" + std::to_string(uid),
                                         "--regid=" + std::to_string(m_nobody_gid),
                                         "--clear-groups", program};
        wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
        return run_program(k_setpriv, wrapped, {.environment = environment(nobody), .input = {}});
    }

    // The flood helper run as `uid`, in the background.
    std::future<RunResult> flood_as(uid_t uid, std::vector<std::string> arguments) const {
        return std::async(std::launch::async, [this, uid, arguments = std::move(arguments)] {
            return as_user(uid, flood_peer(), arguments);
        });
    }

    // Arguments for holding `connections` to root's engine, `bytes` on each,
    // for `seconds`; the helper marks a file in a folder anyone may write to
    // once they are open.
    std::vector<std::string> hold(std::size_t connections, std::size_t bytes, int seconds) {
        const fs::path ready = m_ready.path() / std::to_string(m_floods++);
        m_ready_files.push_back(ready);
        return {"hold",
                std::to_string(root.port),
                std::to_string(connections),
                std::to_string(bytes),
                std::to_string(seconds),
                ready.string()};
    }

    // Waits, within a generous bound, until every flood so far holds its connections.
    bool floods_ready() const {
        for (int wait = 0; wait < 600; ++wait) {
            if (std::ranges::all_of(m_ready_files,
                                    [](const fs::path& p) { return fs::exists(p); })) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // One request line sent by nobody over loopback, and the answer.
    std::string exchange_as_nobody(std::uint16_t port, const std::string& line) const {
        return as_nobody(k_bash, {"-c",
                                  "exec 3<>/dev/tcp/127.0.0.1/$0 && printf '%s\\n' \"$1\" >&3 "
                                  "&& cat <&3",
                                  std::to_string(port), line})
            .out;
    }

    // Nobody's listener on `address` at root's port, in the background: it
    // takes one connection and keeps what arrived on it.
    struct ForeignListener {
        std::future<RunResult> run;
        fs::path received;
    };
    ForeignListener listen_as_nobody(const std::string& address) {
        const fs::path ready = m_ready.path() / std::to_string(m_floods++);
        ForeignListener listener{.run = {},
                                 .received = m_ready.path() / std::to_string(m_floods++)};
        listener.run = flood_as(m_nobody_uid, {"listen", address, std::to_string(root.port), "20",
                                               ready.string(), listener.received.string()});
        for (int wait = 0; wait < 400 && !fs::exists(ready); ++wait) {
            if (listener.run.wait_for(std::chrono::milliseconds(25)) == std::future_status::ready)
                break;
        }
        return listener;
    }

    User root, nobody;
    HomeEngines root_engines{root.home.path()};
    HomeEngines nobody_engines{nobody.home.path()};
    uid_t m_nobody_uid = 0;
    gid_t m_nobody_gid = 0;
    TempHome m_ready;
    TempHome m_programs;
    int m_floods = 0;
    std::vector<fs::path> m_ready_files;
};

std::string line_without_credentials(const std::string& words) {
    return R"({"raw": [)" + words + R"(], "credentials": []})";
}

const std::string k_enable_reports = line_without_credentials(R"("enable-reports")");

bool succeeded(const std::string& answer) { return answer.starts_with(R"({"status":true)"); }

// The number the flood helper printed after `name`.
long figure(const RunResult& flood, const std::string& name) {
    std::istringstream lines(flood.out);
    std::string word;
    long value = 0;
    while (lines >> word >> value) {
        if (word == name) return value;
    }
    ADD_FAILURE() << "no " << name << " in: " << flood.out << flood.err;
    return -1;
}

TEST_F(TwoUsers, CommandsWithoutCredentialsComeOnlyFromTheEnginesUserOrRoot) {
    ASSERT_EQ(as_root({"hunt"}).out, "Engine started\n");
    ASSERT_TRUE(wait_until_listening(root.port));
    const std::string config_before = read_file_bytes(root.config());
    const std::string refused = R"({"status":false,"error":")" +
                                std::string(reference_engine::messages::k_not_the_engine_user) +
                                "\"}\n";
    for (const std::string words :
         {R"("setup", "host", "0.0.0.0", "port", "1")",
          R"("tls-paths", "cert", "/tmp/evil.crt", "key", "/tmp/evil.key")",
          R"("whitelist-peers", "evil.example")", R"("enable-reports")",
          R"("create-superowner", "username", "evil", "password", "evil")"}) {
        EXPECT_EQ(exchange_as_nobody(root.port, line_without_credentials(words)), refused) << words;
    }
    EXPECT_EQ(read_file_bytes(root.config()), config_before);
    EXPECT_FALSE(fs::exists(root.state())) << "nothing was recorded";

    // nobody's own engine takes them from nobody, and from root.
    ASSERT_EQ(as_nobody(quillmar(), {"hunt"}).out, "Engine started\n");
    ASSERT_TRUE(wait_until_listening(nobody.port));
    const std::string whitelist = line_without_credentials(R"("whitelist-peers", "friend")");
    EXPECT_TRUE(exchange_as_nobody(nobody.port, whitelist).starts_with(R"({"status":true)"));
    EXPECT_TRUE(exchange_line(nobody.port, line_without_credentials(R"("enable-reports")"))
                    .starts_with(R"({"status":true)"));
}

TEST_F(TwoUsers, RequestsGoOnlyToTheCallersOwnEngine) {
    // With root's engine stopped, nobody's engine takes root's port.
    ASSERT_EQ(as_nobody(quillmar(), {"setup", "--port", std::to_string(root.port)}).exit_status, 0);
    ASSERT_EQ(as_nobody(quillmar(), {"hunt"}).out, "Engine started\n");
    ASSERT_TRUE(wait_until_listening(root.port));
    const std::string nobodys_config = read_file_bytes(nobody.config());

    const std::string refusal =
        "Request not sent: the listener on 127.0.0.1:" + std::to_string(root.port) +
        " belongs to another user (uid " + std::to_string(m_nobody_uid) + ")\n";
    const std::string not_started = "Engine has not started\n" +
                                    reference_engine::messages::port_in_use("0.0.0.0", root.port) +
                                    "\n";
    const RunResult created = as_root({"create-superowner", "--username", "root"}, {},
                                      {{"QUILLMAR_PASSWORD", "root's secret"}});
    EXPECT_EQ(created.err, not_started + refusal);
    EXPECT_EQ(created.exit_status, 1);
    for (const std::string command : {"enable-reports", "disable-reports"}) {
        const RunResult sent = as_root({command});
        EXPECT_EQ(sent.err, not_started + refusal) << command;
        EXPECT_EQ(sent.exit_status, 1) << command;
    }
    // The console says so for every command, even with piped input, and goes on.
    const RunResult console = as_root({"console"}, "whitelist-peers friend\nenable-reports\n");
    EXPECT_NE(console.err.find(refusal + refusal), std::string::npos) << console.err;
    EXPECT_EQ(console.exit_status, 0);

    EXPECT_FALSE(fs::exists(nobody.state())) << "no superowner reached nobody's engine";
    EXPECT_EQ(read_file_bytes(nobody.config()), nobodys_config) << "nor the peer list";

    // The other way round, root's listener is one nobody's requests may go
    // to (root's engine then refuses them as another user's).
    ASSERT_EQ(as_nobody(quillmar(), {"home"}).err, "Engine stopped\n");
    ASSERT_EQ(as_root({"hunt"}).out, "Engine started\n");
    ASSERT_TRUE(wait_until_listening(root.port));
    const RunResult to_root = as_nobody(quillmar(), {"enable-reports"});
    EXPECT_EQ(to_root.err, "Engine has not started\n" +
                               reference_engine::messages::port_in_use("0.0.0.0", root.port) +
                               "\nStatus: false\n" +
                               std::string(reference_engine::messages::k_not_the_engine_user) +
                               "\n");
}

// This machine's first IPv4 address that is not a loopback one, if any.
std::optional<std::string> own_outside_address() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::string> found;
    for (const ifaddrs* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        char text[INET_ADDRSTRLEN] = {};
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) != nullptr) found = text;
    }
    ::freeifaddrs(list);
    return found;
}

// Spellings of this machine that the system connects to loopback, and this
// machine's own address: whatever root's host says, a listener of nobody's
// where the connection lands gets no byte, and status names its owner.
TEST_F(TwoUsers, EverySpellingOfThisMachineIsCheckedBeforeSending) {
    struct Case {
        std::string host;      // root's configured host
        std::string listener;  // where nobody listens
    };
    std::vector<Case> cases{
        {"::", "::1"},
        {"::0", "::1"},
        {"0:0:0:0:0:0:0:0", "::1"},
        {"0", "127.0.0.1"},
        {"0.0", "127.0.0.1"},
        {"0x0", "127.0.0.1"},
        {"0.0.0.0", "127.0.0.1"},
        {"::ffff:0.0.0.0", "127.0.0.1"},
    };
    if (const auto own = own_outside_address()) cases.push_back({*own, *own});
    FakeEngines engines;  // root's engine runs: nothing is started
    auto with_engine = engines.environment(FakeEngineMode::stay);
    with_engine["QUILLMAR_PASSWORD"] = "root's secret";
    ASSERT_EQ(as_root({"hunt"}, {}, with_engine).out, "Engine started\n");
    const std::string refused =
        "belongs to another user (uid " + std::to_string(m_nobody_uid) + ")";

    for (const Case& c : cases) {
        ASSERT_TRUE(write_configuration(root.home.path(), root.port, c.host));
        ForeignListener listener = listen_as_nobody(c.listener);
        const RunResult sent =
            as_root({"create-superowner", "--username", "root"}, {}, with_engine);
        EXPECT_NE(sent.err.find(refused), std::string::npos) << c.host << ": " << sent.err;
        EXPECT_EQ(sent.exit_status, 1) << c.host;
        const RunResult listened = listener.run.get();
        EXPECT_EQ(listened.out, "accepted 1\nreceived 0\n") << c.host << ": " << listened.err;
        EXPECT_EQ(read_file_bytes(listener.received), "") << c.host;

        ForeignListener probed = listen_as_nobody(c.listener);
        const RunResult status = as_root({"status"}, {}, with_engine);
        EXPECT_NE(status.out.find("Listener: another user's (uid"), std::string::npos)
            << c.host << ": " << status.out;
        EXPECT_EQ(status.exit_status, 1) << c.host;
        EXPECT_EQ(probed.run.get().out, "accepted 1\nreceived 0\n") << c.host;
    }
}

TEST_F(TwoUsers, EachUserStartsAndStopsOnlyTheirOwnEngine) {
    ASSERT_EQ(as_nobody(quillmar(), {"hunt"}).out, "Engine started\n");
    ASSERT_EQ(nobody_engines.running().size(), 1u);
    const pid_t nobodys = nobody_engines.running().front();

    const RunResult started = as_root({"hunt"});
    EXPECT_EQ(started.out, "Engine started\n") << "nobody's engine is not root's";
    EXPECT_EQ(started.err, "");
    EXPECT_EQ(root_engines.running().size(), 1u);

    EXPECT_EQ(as_root({"home"}).err, "Engine stopped\n");
    EXPECT_TRUE(root_engines.running().empty());
    EXPECT_TRUE(is_running(nobodys)) << "root stops only root's engines";
    EXPECT_EQ(as_root({"home"}).err, "Engine has not been running\n");
    EXPECT_TRUE(is_running(nobodys));

    EXPECT_EQ(as_nobody(quillmar(), {"hunt"}).err, "Engine is running\n");
    EXPECT_EQ(as_nobody(quillmar(), {"home"}).err, "Engine stopped\n");
    EXPECT_TRUE(nobody_engines.running().empty());
}

// Root run with nobody's HOME (sudo -E, su -m) meets links nobody planted in
// their `.quillmar` to root's files: the folder is nobody's, so root uses
// none of it, and no file of root's is read, written or created.
TEST_F(TwoUsers, RootUsesNoFileInAnotherUsersQuillmarFolder) {
    const fs::path secret = root.home.path() / "secret";
    write_file_bytes(secret, "root's alone");
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const fs::path created = root.home.path() / "created-by-a-lock";
    const fs::path settings = fs::path(nobody.config()).parent_path();
    fs::remove(nobody.config());
    const std::pair<fs::path, fs::path> links[] = {
        {nobody.config(), secret},
        {nobody.config() + ".lock", created},
        {nobody.home.path() / ".quillmar" / "console_history", secret},
        {nobody.state(), secret},
    };
    fs::create_directories(fs::path(nobody.state()).parent_path());
    for (const auto& [link, target] : links) {
        fs::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), m_nobody_uid, m_nobody_gid), 0);
    }
    for (const fs::path& folder :
         {nobody.home.path() / ".quillmar", settings, fs::path(nobody.state()).parent_path()}) {
        ASSERT_EQ(::chown(folder.c_str(), m_nobody_uid, m_nobody_gid), 0);
    }
    const std::string refused = (nobody.home.path() / ".quillmar").string() +
                                " is owned by another user; its files are not used";
    const auto as_root_in_nobodys_home = [&](const std::vector<std::string>& arguments) {
        return run_program(quillmar(), arguments,
                           {.environment = environment(nobody), .input = {}});
    };
    EXPECT_EQ(as_root_in_nobodys_home({"expiration-check", "5"}).err,
              "Status: false \n " + refused + "\n");
    EXPECT_EQ(as_root_in_nobodys_home({"setup", "--port", "1"}).err,
              refused + "\nStatus: false \n Error saving files\n");
    const RunResult started = as_root_in_nobodys_home({"hunt"});
    EXPECT_NE(started.out, "Engine started\n");
    EXPECT_TRUE(root_engines.running().empty());

    EXPECT_EQ(read_file_bytes(secret), "root's alone");
    struct stat status {};
    ASSERT_EQ(::stat(secret.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(created));
    for (const auto& [link, target] : links)
        EXPECT_TRUE(fs::is_symlink(link)) << link;
    EXPECT_FALSE(fs::exists(nobody.config() + ".bak"));
}

// A FIFO that nobody names as root's credentials file would hold root's
// console in its open for ever, where no time limit applies: it is refused at
// once with its path, and no request goes out.
TEST_F(TwoUsers, AnotherUsersFifoAsTheCredentialsFileIsRefusedAtOnce) {
    const fs::path fifo = nobody.home.path() / "credentials";
    ASSERT_EQ(as_nobody("/usr/bin/mkfifo", {fifo.string()}).exit_status, 0);
    ScriptedServer server({"{\"status\":true}\n"});
    ASSERT_TRUE(write_configuration(root.home.path(), server.port()));
    FakeEngines fakes;
    auto env = fakes.environment(FakeEngineMode::stay);
    env.merge(environment(root));  // the fake engine's PATH stays
    env["QUILLMAR_CREDENTIALS"] = fifo.string();
    env["QUILLMAR_SUPEROWNER"] = "root";
    const RunResult run =
        run_program(quillmar(), {"console", "--command", "list-owners"},
                    {.environment = env, .input = {}, .timeout = std::chrono::seconds(20)});
    EXPECT_FALSE(run.timed_out) << "waited on the FIFO";
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_NE(run.err.find(fifo.string() + " is not a regular file; it is not used\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(server.requests(), std::vector<std::string>{});
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// Under a lowered descriptor limit, so that a few connections fill it: other
// users together get all places but the owner's reserve, each user a share,
// and any connection beyond is accepted and closed at once.
TEST_F(TwoUsers, OtherUsersConnectionsLeaveTheOwnersReserve) {
    constexpr std::uint64_t k_descriptors = 96;
    const auto policy = reference_engine::connection_policy(k_descriptors);
    const RunResult started = run_program(
        "/usr/bin/prlimit",
        {"--nofile=" + std::to_string(k_descriptors) + ":" + std::to_string(k_descriptors), "--",
         quillmar(), "hunt"},
        {.environment = environment(root), .input = {}});
    ASSERT_EQ(started.out, "Engine started\n") << started.err;
    ASSERT_TRUE(wait_until_listening(root.port));

    const std::vector<uid_t> others{nobody_uid(), 60001, 60002, 60003, 60004};
    std::vector<std::future<RunResult>> floods;
    for (const uid_t uid : others)
        floods.push_back(flood_as(uid, hold(policy.per_peer + 2, 0, 6)));
    ASSERT_TRUE(floods_ready());
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(succeeded(exchange_line(root.port, k_enable_reports))) << i;
    const RunResult late = as_user(60005, flood_peer(), hold(1, 0, 1));
    EXPECT_EQ(figure(late, "closed"), 1) << "accepted and closed, not left waiting";

    long held = 0;
    for (auto& flood : floods) {
        const RunResult done = flood.get();
        EXPECT_LE(figure(done, "held"), static_cast<long>(policy.per_peer)) << done.out;
        held += figure(done, "held");
    }
    EXPECT_EQ(held, static_cast<long>(policy.total - policy.reserve));
    EXPECT_TRUE(succeeded(exchange_line(root.port, k_enable_reports)));
}

// More unfinished lines than the budget holds: the excess gets an error
// answer and is closed, and the owner's request is answered meanwhile.
TEST_F(TwoUsers, TheLineBudgetRefusesAnotherUsersFloodWhileTheOwnerIsAnswered) {
    ASSERT_EQ(as_root({"hunt"}).out, "Engine started\n");
    ASSERT_TRUE(wait_until_listening(root.port));
    const reference_engine::ServerLimits limits;
    const std::size_t general_budget = limits.line_budget - limits.line_budget_reserve;
    constexpr std::size_t k_connections = 40, k_bytes = 1'040'000;
    static_assert(k_connections * k_bytes > (std::size_t{32} << 20), "more than the budget");

    auto flood = flood_as(nobody_uid(), hold(k_connections, k_bytes, 4));
    ASSERT_TRUE(floods_ready());
    EXPECT_TRUE(succeeded(exchange_line(root.port, k_enable_reports)));
    const RunResult done = flood.get();
    EXPECT_GT(figure(done, "answered"), 0) << done.out;
    EXPECT_LE(static_cast<std::size_t>(figure(done, "held")) * limits.max_line, general_budget)
        << done.out;
    EXPECT_EQ(figure(done, "held") + figure(done, "answered"), static_cast<long>(k_connections));
    EXPECT_TRUE(succeeded(exchange_line(root.port, k_enable_reports))) << "still alive";
}

// Wrong passwords from 60 loopback addresses are one peer, the user who sends
// them: its share of the password checks is small and it waits its turn, so
// the owner's logins are checked and succeed.
TEST_F(TwoUsers, AnotherUsersGuessesFromManyLoopbackAddressesLeaveTheOwnersLoginsAlone) {
    ASSERT_EQ(as_root({"hunt"}).out, "Engine started\n");
    ASSERT_TRUE(wait_until_listening(root.port));
    ASSERT_TRUE(succeeded(exchange_line(
        root.port, line_without_credentials(R"("create-superowner", "username", "root", )"
                                            R"("password", "root-pw")"))));
    auto flood =
        flood_as(nobody_uid(), {"guess", std::to_string(root.port), "60", "6",
                                R"({"raw": ["list-owners"], "credentials": ["root", "guess"]})"});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    for (int i = 0; i < 3; ++i) {
        const std::string answer = exchange_line(
            root.port, R"({"raw": ["list-owners"], "credentials": ["root", "root-pw"]})");
        EXPECT_TRUE(succeeded(answer)) << i << ": " << answer;
    }
    const RunResult done = flood.get();
    EXPECT_GT(figure(done, "rejected"), 0) << done.out << done.err;
    EXPECT_GT(figure(done, "busy"), 0) << "the flood is held to its share";
}

}  // namespace
}  // namespace quillmar::testing
