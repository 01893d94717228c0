// SPDX-License-Identifier: Apache-2.0
// `settings` after each configuration subcommand, `--init` on every state of
// the file, and the line about a running reference engine that has not read
// the file as it is. It looks for engine processes, so CTest runs these tests
// one at a time.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "commands/settings.hpp"
#include "file_bytes.hpp"
#include "front_end_test.hpp"
#include "json_line.hpp"
#include "loopback_client.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/io_error.hpp"
#include "test_configuration.hpp"
#include "waiting_fifo.hpp"

namespace quillmar::testing {
namespace {

namespace fs = std::filesystem;
namespace utils = external_utils;
using Json = nlohmann::json;

// The build's bin folder, which holds the reference engine, first on PATH.
class SettingsTest : public FrontEndTest {
protected:
    // No configuration file exists when a test begins, so the first edit or `--init` has to create
    // one; a test that needs a file writes it itself.
    SettingsTest()
        : FrontEndTest({.variables = {{"QUILLMAR_PERMITS", k_test_permits}}, .configured = false}) {
    }

    // Takes the test's own home, so that the expected defaults belong to that home.
    utils::Configuration fresh() const { return fresh_configuration(home.path()); }

    // `settings --json` for a sound file holding `stored`, no engine running.
    Json report_of(const utils::Configuration& stored) const {
        // Starts from the library's own JSON for the configuration and adds the keys that only the
        // command reports. Tests compare the whole object, so a missing or extra key fails as
        // surely as a wrong value.
        Json report = Json::parse(utils::to_json(stored));
        report["path"] = config_path();
        report["sound"] = true;
        // Null stands for no answer, as there is no engine start to compare with; false would mean
        // an engine runs and the file has not changed since.
        report["changed_since_engine_start"] = nullptr;
        return report;
    }
};

// The steps share one configuration file and build on each other, so their order matters: the last
// one returns `expiration` to 1000 to show that a value set back to its default is again marked as
// default.
TEST_F(SettingsTest, ShowWhatEachConfigurationSubcommandSet) {
    struct Step {
        std::vector<std::string> arguments;
        std::function<void(utils::Configuration&)> change;
        std::vector<std::string> lines;  // among the text's lines
    };
    const std::string default_certificate = fresh().tls_certificate_path;
    const Step steps[] = {
        {{"expiration-check", "30"},
         [](utils::Configuration& c) { c.expiration = 30; },
         {"expiration: 30 seconds (default: 1000 seconds)\n", "host: 0.0.0.0 (default)\n"}},
        {{"setup", "--host", "db.example", "--port", "8080"},
         [](utils::Configuration& c) {
             c.setup = {"db.example", 8080};
         },
         {"host: db.example (default: 0.0.0.0)\n", "port: 8080 (default: 21210)\n"}},
        {{"tls-paths", "--cert", "/etc/c.crt", "--key", "/etc/k.key"},
         [](utils::Configuration& c) {
             c.tls_certificate_path = "/etc/c.crt";
             c.tls_key_path = "/etc/k.key";
         },
         {"tls_certificate_path: /etc/c.crt (default: " + default_certificate + ")\n"}},
        {{"default-permits", "100"},
         [](utils::Configuration& c) {
             // The total of 100 is divided without remainder: 35 + 10 + 25 = 70 for the servers,
             // and 10 for each of the three operation counts below makes up the other 30.
             c.servers_permits = {35, 10, 25};
             c.default_index_operations_permits = 10;
             c.default_timer_operations_permits = 10;
             c.default_bulk_operations_permits = 10;
             // Stays set in the steps that follow, since they do not touch the permits.
             c.manual = true;
         },
         {"servers_permits: 35, 10, 25 (default: 560, 0, 0)\n",
          "default_bulk_operations_permits: 10 (default: 80)\n",
          "manual: true (default: false; the permit counts were set with `default-permits`, "
          "which derives them all from one total)\n"}},
        {{"snapshot-rate", "5"},
         [](utils::Configuration& c) { c.snapshot_rate = 5; },
         {"snapshot_rate: 5 (default: 0)\n"}},
        {{"expiration-check", "1000"},
         [](utils::Configuration& c) { c.expiration = 1000; },
         {"expiration: 1000 seconds (default)\n"}},
    };
    // Never reset between steps: after the `tls-paths` step it still holds expiration 30 and port
    // 8080, so an edit that loses an earlier setting is caught.
    utils::Configuration expected = fresh();
    for (const Step& step : steps) {
        const std::string& name = step.arguments[0];
        // Stops the test at a failed edit, because every later comparison would then differ too.
        ASSERT_EQ(run(step.arguments).exit_status, 0) << name;
        step.change(expected);

        const RunResult text = run({"settings"});
        EXPECT_TRUE(text.out.starts_with("Configuration: " + config_path() + ", sound\n")) << name;
        for (const std::string& line : step.lines) {
            // The newline in front ties the match to the start of a line, and the one that ends
            // each expected line ties it to the end, so a partial line does not pass.
            EXPECT_NE(text.out.find("\n" + line), std::string::npos)
                << name << ": " << line << text.out;
        }
        // The heading and eleven settings, one line each. With no engine running, no line about a
        // changed file may follow.
        EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 12) << text.out;
        EXPECT_EQ(text.err, "") << name;
        EXPECT_EQ(text.exit_status, 0) << name;

        const RunResult json = run({"settings", "--json"});
        EXPECT_EQ(json_line(json), report_of(expected)) << name;
        EXPECT_EQ(json.err, "") << name;
        EXPECT_EQ(json.exit_status, 0) << name;
    }
}

// Takes one path through three states in turn: missing, sound, then damaged. Each part relies on
// the file the part before it left.
TEST_F(SettingsTest, InitWritesAFreshFileOnlyWhereNoneIsSound) {
    const std::string written = "A fresh configuration file was written: " + config_path() + "\n";
    const std::string backup = config_path() + ".bak";

    const RunResult missing = run({"settings"});
    EXPECT_EQ(missing.out,
              "Configuration: " + config_path() + ", not sound (" +
                  std::make_error_code(std::errc::no_such_file_or_directory).message() + ")\n");
    EXPECT_EQ(missing.exit_status, 1);
    const RunResult created = run({"settings", "--init", "--json"});
    // The notice goes to the error stream, which leaves standard output as one line of JSON even
    // when a file was just created.
    EXPECT_EQ(created.err, written);
    EXPECT_EQ(json_line(created), report_of(fresh()));
    EXPECT_EQ(created.exit_status, 0);

    // A sound file is left byte for byte, whatever it holds.
    ASSERT_EQ(run({"setup", "--port", "9"}).exit_status, 0);
    // These bytes hold port 9, not the default, so a fresh file written over them would show in
    // the comparison below.
    const std::string sound = read_file_bytes(config_path());
    const RunResult refused = run({"settings", "--init"});
    EXPECT_EQ(refused.err, config_path() +
                               " is sound; `quillmar settings --init` replaces only a missing or "
                               "damaged file\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.exit_status, 1);
    EXPECT_EQ(read_file_bytes(config_path()), sound);
    // A refusal makes no backup either, so the one found at the end can only come from the damaged
    // file.
    EXPECT_FALSE(fs::exists(backup));

    std::string damaged = sound;
    // Flipping the lowest bit changes the byte whatever its value, and keeps the file's length.
    damaged[70] ^= 1;  // in the body: the digest no longer matches
    write_file_bytes(config_path(), damaged);
    const RunResult shown = run({"settings", "--json"});
    // The full object for a damaged file: the error is given and no setting appears, so unchecked
    // values are not shown as if they were in force.
    EXPECT_EQ(json_line(shown), (Json{{"path", config_path()},
                                      {"sound", false},
                                      {"changed_since_engine_start", nullptr},
                                      {"error", "Data integrity check failed"}}));
    EXPECT_EQ(shown.exit_status, 1);
    const RunResult replaced = run({"settings", "--init"});
    EXPECT_EQ(replaced.err,
              "Warning: the unreadable configuration file was kept as " + backup + "\n" + written);
    // The port is back at 21210 although the damaged file had held 9: nothing is carried over from
    // it.
    EXPECT_TRUE(replaced.out.starts_with("Configuration: " + config_path() +
                                         ", sound\nhost: 0.0.0.0 (default)\nport: 21210 "
                                         "(default)\n"))
        << replaced.out;
    EXPECT_EQ(replaced.exit_status, 0);
    EXPECT_EQ(read_file_bytes(backup), damaged);
}

TEST_F(SettingsTest, InitRefusesALinkOrAFifoAsEveryEditDoes) {
    const std::string failed = "No fresh configuration file was written: " + config_path();
    // No command has written a configuration yet, so its folder must be made before the link can
    // be placed there.
    fs::create_directories(fs::path(config_path()).parent_path());
    const fs::path target = home.path() / "elsewhere";
    // Not a sound configuration, so the refusal below cannot be the one given for a sound file.
    write_file_bytes(target, "not a configuration");

    fs::create_symlink(target, config_path());
    const RunResult link = run({"settings", "--init"});
    EXPECT_EQ(link.err, failed + std::string(utils::k_symbolic_link_text) + "\n");
    EXPECT_EQ(link.exit_status, 1);
    EXPECT_TRUE(fs::is_symlink(config_path()));
    EXPECT_EQ(read_file_bytes(target), "not a configuration");
    // Removes the link itself and not its target, which frees the path for the FIFO.
    fs::remove(config_path());

    const WaitingFifo fifo(config_path());
    const RunResult not_regular = run({"settings", "--init"});
    EXPECT_EQ(not_regular.err, failed + std::string(utils::k_not_regular_text) + "\n");
    EXPECT_EQ(not_regular.exit_status, 1);
    EXPECT_TRUE(fs::is_fifo(config_path()));
    // Opening a FIFO can block until its other end is opened, so the command has to refuse it
    // without waiting there.
    EXPECT_FALSE(fifo.waited_on());
}

// Follows the answer through its three values: null without an engine, false once one runs, true
// after a later write.
TEST_F(SettingsTest, TellWhenTheFileChangedAfterTheRunningEngineStarted) {
    configure_port(port);
    // Written well before the engine starts: a process's start is known to a
    // clock tick only, so a file written in the tick before it cannot be
    // placed.
    fs::last_write_time(config_path(), fs::file_time_type::clock::now() - std::chrono::seconds(10));
    // Runs the command anew at each call, so each answer reflects the file and the engine at that
    // moment.
    const auto changed = [&] {
        return json_line(run({"settings", "--json"}))["changed_since_engine_start"];
    };
    EXPECT_EQ(changed(), nullptr) << "no engine runs";

    const RunResult started = run({"hunt"});
    ASSERT_EQ(started.out, "Engine started\n") << started.err;
    // Read after `hunt` has returned, so a wait counted from here can only be longer than one
    // counted from the engine's start. The steady clock keeps changes of the system time from
    // shortening it.
    const auto hunted = std::chrono::steady_clock::now();  // the engine started before
    ASSERT_TRUE(wait_until_listening(port));
    const auto pids = home_engines.running();
    // Must hold before `pids[0]` is used in the expected text at the end.
    ASSERT_EQ(pids.size(), 1u);
    EXPECT_EQ(changed(), false);
    EXPECT_EQ(run({"settings"}).out.find("The file changed"), std::string::npos);

    // Past the time in which a change cannot be told from the engine's own reading.
    std::this_thread::sleep_until(hunted +
                                  std::chrono::nanoseconds(commands::k_unplaced_after_start_ns) +
                                  std::chrono::milliseconds(100));
    // Sets the port the file already holds: the answer turns true because the file was written
    // again, not because a setting differs.
    ASSERT_EQ(run({"setup", "--port", std::to_string(port)}).exit_status, 0);
    EXPECT_EQ(changed(), true);
    EXPECT_TRUE(
        run({"settings"})
            .out.ends_with(
                "\nThe file changed after the engine (process " + std::to_string(pids[0]) +
                ") started: the settings take effect at its next start (`quillmar restart`)\n"));
}

}  // namespace
}  // namespace quillmar::testing
