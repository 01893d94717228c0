// quillmar_bin, the reference engine: reads its settings, restores its state,
// listens, and answers one request line per connection until it is stopped.

#include <algorithm>
#include <iostream>
#include <string_view>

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

constexpr int k_failure_status = 1;
constexpr std::uint64_t k_min_threads = 2;
constexpr std::uint64_t k_max_threads = 16;

int fail(std::string_view message) {
    std::cerr << message << '\n';
    return k_failure_status;
}

// Also to the log: started by the front end, the engine's streams go nowhere.
int fail_to_start(std::string_view message) {
    if (const auto logged = engine::append_to_log(engine::k_engine_log_file.path(), message,
                                                  std::chrono::system_clock::now());
        !logged) {
        std::cerr << engine::messages::log_not_written(engine::k_engine_log_file.path(),
                                                       logged.error().text)
                  << '\n';
    }
    return fail(message);
}

int run() {
    const engine::StartupFiles files{utils::CONFIG_FILE.path(), engine::k_state_file.path()};
    auto startup = engine::prepare_start(
        files, quillmar::platform::environment_variable("QUILLMAR_PROD_SECRET"));
    if (!startup) return fail_to_start(startup.error());

    const utils::Setup setup = startup->configuration.setup;
    engine::Engine core(std::move(startup->state), {files.state_file, files.configuration_file},
                        engine::HashCost::interactive());
    auto server = engine::Server::listen(setup.host, setup.port, core);
    if (!server) return fail_to_start(server.error());
    std::cout << engine::messages::listening(setup.host, (*server)->port()) << std::endl;
    (*server)->run(std::clamp(utils::worker_count(), k_min_threads, k_max_threads));
    return 0;
}

}  // namespace

int main() {
    try {
        return run();
    } catch (const utils::FatalError& fatal) {
        return fail(fatal.what());
    }
}
