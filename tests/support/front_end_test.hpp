// SPDX-License-Identifier: Apache-2.0
#pragma once

// The fixture of the end-to-end tests that run the built front end against an
// engine: a private HOME, a free port, the environment the front end runs in,
// and the engines it starts, killed when the test ends.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fake_engines.hpp"
#include "process_runner.hpp"
#include "scripted_server.hpp"
#include "temp_home.hpp"

namespace quillmar::testing {

using Environment = std::map<std::string, std::string>;

// The engine the front end finds first on PATH.
enum class EngineOnPath {
    reference,  // the build's bin folder, beside `quillmar`, as the quick start has it
    fake,       // the fake engine of this test, which stays alive once started
    none,       // nothing: starting an engine fails
};

struct FrontEndSetup {
    EngineOnPath engine = EngineOnPath::reference;
    Environment variables{};  // in every environment of the test, besides HOME and PATH
    bool configured = true;   // whether SetUp writes a configuration naming `port`
};

class FrontEndTest : public ::testing::Test {
protected:
    explicit FrontEndTest(FrontEndSetup setup = {}) : m_setup(std::move(setup)) {}

    // Fails the test while an engine it did not start runs (that one would
    // answer in its place); writes the configuration when the setup says so.
    void SetUp() override;

    // HOME, PATH and the setup's variables, then `extra`, which wins.
    Environment environment(const Environment& extra = {}) const;

    // `quillmar` with `arguments` in environment(extra), run to its end.
    RunResult run(const std::vector<std::string>& arguments, const Environment& extra = {},
                  const std::string& input = {}) const;

    // `quillmar hunt` started the engine, which now listens on `port`.
    void start_engine(const Environment& extra = {}) const;

    // The configuration names the engine's port `engine_port`.
    void configure_port(std::uint16_t engine_port) const;

    std::string config_path() const;

    static std::string quillmar();
    static std::string bin_folder();  // the build's, holding both programs

    TempHome home;
    const std::uint16_t port = unused_port();
    HomeEngines home_engines{home.path()};  // real engines started with this HOME
    FakeEngines fake_engines;

private:
    FrontEndSetup m_setup;
};

}  // namespace quillmar::testing
