// SPDX-License-Identifier: Apache-2.0
// quillmar_bin, the reference engine: reads its settings, restores its state,
// listens, and answers one request line per connection until it is stopped.

#include <algorithm>
#include <iostream>
#include <string>
#include <string_view>

#include "platform/descriptor_limit.hpp"
#include "platform/platform.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/fatal_error.hpp"
#include "reference_engine/engine.hpp"
#include "reference_engine/messages.hpp"
#include "reference_engine/server.hpp"
#include "reference_engine/startup.hpp"
#include "reference_engine/startup_log.hpp"

namespace {

namespace engine = quillmar::reference_engine;
namespace utils = quillmar::external_utils;

// The one non-zero exit status: each failure that run() or main() reports ends with it.
constexpr int k_failure_status = 1;
// Bounds for the network threads run() asks of the server: a worker count of 1 is raised to 2, one
// of 40 is cut to 16.
constexpr std::uint64_t k_min_threads = 2;
constexpr std::uint64_t k_max_threads = 16;

int fail(std::string_view message) {
    std::cerr << message << '\n';
    return k_failure_status;
}

// Started by the front end, the engine's streams go nowhere: what the
// operator must know goes to the log as well.
void log(std::string_view message) {
    // A log that cannot be written stops nothing: the reason goes to the error stream and the
    // caller carries on.
    if (const auto logged = engine::append_to_log(engine::k_engine_log_file.path(), message,
                                                  std::chrono::system_clock::now());
        !logged) {
        std::cerr << engine::messages::log_not_written(engine::k_engine_log_file.path(),
                                                       logged.error().text)
                  << '\n';
    }
}

// For failures before the server runs. The result is the exit status, so run() can return it
// directly.
int fail_to_start(std::string_view message) {
    log(message);
    return fail(message);
}

engine::AnyAddress any_address() {
    // Set to 1, the address for every interface means that, not loopback only.
    const auto listen_all =
        quillmar::platform::environment_variable(quillmar::platform::Variable::quillmar_listen_all);
    // Only the exact text "1" opens the other interfaces; "true" or "01" keeps the engine on
    // loopback.
    return listen_all == "1" ? engine::AnyAddress::everywhere : engine::AnyAddress::loopback;
}

int run() {
    const engine::EngineFiles files{.configuration_file = utils::CONFIG_FILE.path(),
                                    .state_file = engine::k_state_file.path()};
    auto startup =
        engine::prepare_start(files, quillmar::platform::environment_variable(
                                         quillmar::platform::Variable::quillmar_prod_secret));
    if (!startup) return fail_to_start(startup.error());

    const utils::Setup setup = startup->configuration.setup;
    // Declared before the server that is handed it, so it is destroyed after the server.
    engine::Engine core(std::move(startup->state), files, engine::HashCost::interactive());
    engine::ServerLimits limits;
    // The limit is raised first, so the policy counts on the raised one: 1024 descriptors give 960
    // connections, 16 of them in reserve and at most 236 for one peer.
    limits.connections = engine::connection_policy(quillmar::platform::raise_descriptor_limit());
    auto server = engine::Server::listen(setup.host, setup.port, core, limits, any_address());
    if (!server) return fail_to_start(server.error());
    if ((*server)->beyond_loopback()) {
        log(engine::messages::listening_beyond_loopback((*server)->addresses(), (*server)->port()));
    }
    // The lines are flushed one by one, so whoever reads the output through a pipe sees them
    // before run() takes over this thread.
    for (const auto& address : (*server)->addresses())
        std::cout << engine::messages::listening(address, (*server)->port()) << std::endl;
    (*server)->run(std::clamp(utils::worker_count(), k_min_threads, k_max_threads));
    return 0;
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const utils::FatalError& fatal) {
        // A FatalError goes to the error stream only, unlike the failures run() reports through
        // fail_to_start().
        return fail(fatal.what());
    }
}
