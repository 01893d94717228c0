// SPDX-License-Identifier: Apache-2.0
#include "front_end_test.hpp"

#include <filesystem>

#include "loopback_client.hpp"
#include "test_configuration.hpp"

namespace quillmar::testing {

void FrontEndTest::SetUp() {
    ASSERT_EQ(foreign_engine_running(), "");
    if (m_setup.configured) configure_port(port);
}

Environment FrontEndTest::environment(const Environment& extra) const {
    Environment env;
    switch (m_setup.engine) {
        case EngineOnPath::reference: env["PATH"] = bin_folder() + ":/usr/bin:/bin"; break;
        case EngineOnPath::fake: env = fake_engines.environment(FakeEngineMode::stay); break;
        case EngineOnPath::none: env["PATH"] = "/nonexistent"; break;
    }
    env["HOME"] = home.path().string();
    for (const auto& [name, value] : m_setup.variables)
        env[name] = value;
    for (const auto& [name, value] : extra)
        env[name] = value;
    return env;
}

RunResult FrontEndTest::run(const std::vector<std::string>& arguments, const Environment& extra,
                            const std::string& input) const {
    return run_program(quillmar(), arguments, {.environment = environment(extra), .input = input});
}

void FrontEndTest::start_engine(const Environment& extra) const {
    const RunResult started = run({"hunt"}, extra);
    ASSERT_EQ(started.out, "Engine started\n") << started.err;
    ASSERT_TRUE(wait_until_listening(port));
}

void FrontEndTest::configure_port(std::uint16_t engine_port) const {
    ASSERT_TRUE(write_configuration(home.path(), engine_port));
}

std::string FrontEndTest::config_path() const { return testing::config_path(home.path()); }

std::string FrontEndTest::quillmar() { return program_path("QUILLMAR_BIN"); }

std::string FrontEndTest::bin_folder() {
    return std::filesystem::path(quillmar()).parent_path().string();
}

}  // namespace quillmar::testing
