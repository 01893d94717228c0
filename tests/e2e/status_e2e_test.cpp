// SPDX-License-Identifier: Apache-2.0
// `status` against the fake engine and a scripted stand-in for its TCP
// service: each of its three outcomes, for people and as JSON. It looks for
// engine processes, so CTest runs these tests one at a time.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "file_bytes.hpp"
#include "front_end_test.hpp"
#include "json_line.hpp"

namespace quillmar::testing {
namespace {

using Json = nlohmann::json;

const std::string k_refused = std::error_code(ECONNREFUSED, std::generic_category()).message();

class StatusTest : public FrontEndTest {
protected:
    StatusTest() : FrontEndTest({.engine = EngineOnPath::fake, .configured = false}) {}

    // A fake engine of this user that stays alive, once it runs as the engine.
    // Started before any server of the test, which it would inherit the
    // listening socket of, and so listen there too.
    pid_t start_engine() {
        const pid_t pid = fake_engines.start_directly();
        EXPECT_EQ(fake_engines.wait_for_records(1).size(), 1u);
        return pid;
    }

    RunResult status(bool json = false) const {
        std::vector<std::string> arguments{"status"};
        if (json) arguments.emplace_back("--json");
        return run(arguments);
    }

    // What every --json report holds when nothing is amiss; tests change
    // what differs.
    Json sound_report(pid_t pid, std::uint16_t engine_port) const {
        return {{"engine_running", true},
                {"engine_pid", pid},
                {"engine_listening", Json::array()},  // the fake engine listens nowhere
                {"engine_error", nullptr},
                {"host", "0.0.0.0"},
                {"port", engine_port},
                {"listening", true},
                {"listener_owner", "this_user"},
                {"listener_account", nullptr},
                {"listener_error", nullptr},
                {"config_path", config_path()},
                {"config_sound", true},
                {"config_error", nullptr},
                {"last_start_time", nullptr},
                {"last_start_message", nullptr}};
    }
};

TEST_F(StatusTest, TheCallersEngineListeningWhereConfiguredIsSound) {
    const pid_t pid = start_engine();
    ScriptedServer server({"{\"status\":true}\n"});
    configure_port(server.port());

    const RunResult text = status();
    EXPECT_EQ(text.out, "Engine: running, process " + std::to_string(pid) +
                            "\n"
                            "Address: 0.0.0.0, port " +
                            std::to_string(server.port()) +
                            "\n"
                            "Listener: this user's\n"
                            "Configuration: " +
                            config_path() + ", sound\n");
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.exit_status, 0);

    const RunResult json = status(true);
    EXPECT_EQ(json_line(json), sound_report(pid, server.port()));
    EXPECT_EQ(json.err, "");
    EXPECT_EQ(json.exit_status, 0);

    EXPECT_TRUE(server.requests().empty()) << "status sends no request";
    EXPECT_EQ(fake_engines.recorded().size(), 1u) << "status starts no engine";
}

TEST_F(StatusTest, NoEngineRunningIsThreeWithTheReasonTheLastStartLogged) {
    configure_port(port);
    const auto log = home.path() / ".quillmar/engine/engine.log";
    std::filesystem::create_directories(log.parent_path());
    write_file_bytes(log,
                     "2026-01-01T00:00:00Z an older start\n"
                     "2026-01-02T03:04:05Z port 1 on 0.0.0.0 is already in use\n");

    const RunResult text = status();
    EXPECT_EQ(text.out, "Engine: not running\nAddress: 0.0.0.0, port " + std::to_string(port) +
                            "\nListener: none (" + k_refused +
                            ")\nConfiguration: " + config_path() +
                            ", sound\nLast start: 2026-01-02T03:04:05Z port 1 on 0.0.0.0 is "
                            "already in use\n");
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.exit_status, 3);

    Json expected = sound_report(0, port);
    expected["engine_running"] = false;
    expected["engine_pid"] = nullptr;
    expected["engine_listening"] = nullptr;
    expected["listening"] = false;
    expected["listener_owner"] = nullptr;
    expected["listener_error"] = k_refused;
    expected["last_start_time"] = "2026-01-02T03:04:05Z";
    expected["last_start_message"] = "port 1 on 0.0.0.0 is already in use";
    const RunResult json = status(true);
    EXPECT_EQ(json_line(json), expected);
    EXPECT_EQ(json.exit_status, 3);
    EXPECT_TRUE(fake_engines.recorded().empty()) << "status starts no engine";
}

TEST_F(StatusTest, ARunningEngineThatCannotBeReachedAsConfiguredIsOne) {
    const pid_t pid = start_engine();
    ScriptedServer server({"{\"status\":true}\n"});

    // Nothing listens at the configured address.
    configure_port(port);
    RunResult text = status();
    EXPECT_NE(text.out.find("\nListener: none (" + k_refused + ")\n"), std::string::npos)
        << text.out;
    EXPECT_EQ(text.exit_status, 1);
    Json expected = sound_report(pid, port);
    expected["listening"] = false;
    expected["listener_owner"] = nullptr;
    expected["listener_error"] = k_refused;
    RunResult json = status(true);
    EXPECT_EQ(json_line(json), expected);
    EXPECT_EQ(json.exit_status, 1);

    // The configuration file fails its check, though the server listens at
    // the port it held.
    configure_port(server.port());
    std::string damaged = read_file_bytes(config_path());
    damaged[70] ^= 1;
    write_file_bytes(config_path(), damaged);
    text = status();
    EXPECT_NE(text.out.find("Address: unknown (the configuration is not sound)\n"
                            "Listener: not tried (no address)\n"
                            "Configuration: " +
                            config_path() + ", not sound ("),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.exit_status, 1);
    json = status(true);
    const Json report = json_line(json);
    EXPECT_EQ(report["config_sound"], false);
    EXPECT_TRUE(report["config_error"].is_string()) << report;
    for (const char* key : {"host", "port", "listening", "listener_owner"})
        EXPECT_TRUE(report[key].is_null()) << key;
    EXPECT_EQ(json.exit_status, 1);
    EXPECT_EQ(read_file_bytes(config_path()), damaged) << "status changes no file";
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace quillmar::testing
