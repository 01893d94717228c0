// One machine, two users: root (the test itself) and nobody, each with a
// home and an engine of their own. The engine takes commands without
// credentials only from its own user (or root); `hunt` and `home` see and stop
// only the caller's own engines. Needs root, to act as nobody.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fake_engines.hpp"
#include "file_bytes.hpp"
#include "loopback_client.hpp"
#include "process_runner.hpp"
#include "quillmar_external_utils/fs_operations.hpp"
#include "reference_engine/messages.hpp"
#include "scripted_server.hpp"
#include "temp_home.hpp"

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;

const std::string k_setpriv = "/usr/bin/setpriv";
const std::string k_bash = "/bin/bash";

// One user's side: a home whose configuration names a port of its own.
struct User {
    TempHome home;
    std::uint16_t port = unused_port();

    std::string config() const { return (home.path() / ".quillmar/settings/config.qlmr").string(); }
    std::string state() const { return (home.path() / ".quillmar/engine/state.qlmr").string(); }
};

class TwoUsers : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as the user nobody as well";
        const passwd* entry = ::getpwnam("nobody");
        if (entry == nullptr || !fs::exists(k_setpriv)) {
            GTEST_SKIP() << "needs the user nobody and " << k_setpriv;
        }
        m_nobody_uid = entry->pw_uid;
        m_nobody_gid = entry->pw_gid;
        // Root of a user namespace that maps only the caller cannot become nobody.
        if (as_nobody("/bin/true", {}).exit_status != 0) {
            GTEST_SKIP() << "cannot run as the user nobody here (" << k_setpriv << " failed)";
        }
        ASSERT_EQ(foreign_engine_running(), "");
        for (User* user : {&root, &nobody}) {
            external_utils::Configuration configuration;
            configuration.setup = {"0.0.0.0", user->port};
            ASSERT_TRUE(external_utils::write_to_file(configuration, user->config(),
                                                      external_utils::BLOCK_SIZE));
        }
        for (const auto& entry : fs::recursive_directory_iterator(nobody.home.path())) {
            ASSERT_EQ(::lchown(entry.path().c_str(), m_nobody_uid, m_nobody_gid), 0);
        }
        ASSERT_EQ(::chown(nobody.home.path().c_str(), m_nobody_uid, m_nobody_gid), 0);
    }

    std::map<std::string, std::string> environment(const User& user) const {
        const std::string bin = fs::path(program_path("QUILLMAR_BIN")).parent_path().string();
        return {{"HOME", user.home.path().string()},
                {"PATH", bin + ":/usr/bin:/bin"},
                {"NO_COLOR", "1"}};
    }

    RunResult as_root(const std::vector<std::string>& arguments, const std::string& input = {},
                      std::map<std::string, std::string> extra = {}) const {
        auto env = environment(root);
        env.merge(extra);
        return run_program(program_path("QUILLMAR_BIN"), arguments,
                           {.environment = env, .input = input});
    }

    RunResult as_nobody(const std::string& program,
                        const std::vector<std::string>& arguments) const {
        std::vector<std::string> wrapped{"--reuid=" + std::to_string(m_nobody_uid),
                                         "--regid=" + std::to_string(m_nobody_gid),
                                         "--clear-groups", program};
        wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
        return run_program(k_setpriv, wrapped, {.environment = environment(nobody), .input = {}});
    }

    // One request line sent by nobody over loopback, and the answer.
    std::string exchange_as_nobody(std::uint16_t port, const std::string& line) const {
        return as_nobody(k_bash, {"-c",
                                  "exec 3<>/dev/tcp/127.0.0.1/$0 && printf '%s\\n' \"$1\" >&3 "
                                  "&& cat <&3",
                                  std::to_string(port), line})
            .out;
    }

    User root, nobody;
    HomeEngines root_engines{root.home.path()};
    HomeEngines nobody_engines{nobody.home.path()};
    uid_t m_nobody_uid = 0;
    gid_t m_nobody_gid = 0;
};

std::string line_without_credentials(const std::string& words) {
    return R"({"raw": [)" + words + R"(], "credentials": []})";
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
    ASSERT_EQ(as_nobody(program_path("QUILLMAR_BIN"), {"hunt"}).out, "Engine started\n");
    ASSERT_TRUE(wait_until_listening(nobody.port));
    const std::string whitelist = line_without_credentials(R"("whitelist-peers", "friend")");
    EXPECT_TRUE(exchange_as_nobody(nobody.port, whitelist).starts_with(R"({"status":true)"));
    EXPECT_TRUE(exchange_line(nobody.port, line_without_credentials(R"("enable-reports")"))
                    .starts_with(R"({"status":true)"));
}

TEST_F(TwoUsers, RequestsGoOnlyToTheCallersOwnEngine) {
    // With root's engine stopped, nobody's engine takes root's port.
    ASSERT_EQ(
        as_nobody(program_path("QUILLMAR_BIN"), {"setup", "--port", std::to_string(root.port)})
            .exit_status,
        0);
    ASSERT_EQ(as_nobody(program_path("QUILLMAR_BIN"), {"hunt"}).out, "Engine started\n");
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
    ASSERT_EQ(as_nobody(program_path("QUILLMAR_BIN"), {"home"}).err, "Engine stopped\n");
    ASSERT_EQ(as_root({"hunt"}).out, "Engine started\n");
    ASSERT_TRUE(wait_until_listening(root.port));
    const RunResult to_root = as_nobody(program_path("QUILLMAR_BIN"), {"enable-reports"});
    EXPECT_EQ(to_root.err, "Engine has not started\n" +
                               reference_engine::messages::port_in_use("0.0.0.0", root.port) +
                               "\nStatus: false\n" +
                               std::string(reference_engine::messages::k_not_the_engine_user) +
                               "\n");
}

TEST_F(TwoUsers, EachUserStartsAndStopsOnlyTheirOwnEngine) {
    ASSERT_EQ(as_nobody(program_path("QUILLMAR_BIN"), {"hunt"}).out, "Engine started\n");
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

    EXPECT_EQ(as_nobody(program_path("QUILLMAR_BIN"), {"hunt"}).err, "Engine is running\n");
    EXPECT_EQ(as_nobody(program_path("QUILLMAR_BIN"), {"home"}).err, "Engine stopped\n");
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
        return run_program(program_path("QUILLMAR_BIN"), arguments,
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

}  // namespace
}  // namespace quillmar::testing
