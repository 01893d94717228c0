// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/startup.hpp"

#include "quillmar_external_utils/configuration_store.hpp"
#include "reference_engine/messages.hpp"
#include "reference_engine/passwords.hpp"

namespace quillmar::reference_engine {

namespace {

namespace utils = external_utils;

// The record, made from the environment when the file does not exist yet.
[[nodiscard]] std::expected<utils::Configuration, std::string> read_or_create_configuration(
    const std::string& path) {
    // With WhenMissing::create a missing file is no failure, so a first start gets past this
    // point. What does fail is sorted by step: read gets the unreadable message, and every other
    // step is reported as a file that could not be written.
    auto configuration = utils::load_configuration(path, {.missing = utils::WhenMissing::create});
    if (configuration) return std::move(configuration->configuration);
    const utils::StoreFailure& failure = configuration.error();
    if (failure.step == utils::StoreStep::read) {
        return std::unexpected(messages::configuration_unreadable(path, failure.error.text));
    }
    return std::unexpected(messages::configuration_not_written(path, failure.error.text));
}

}  // namespace

// Runs in a fixed order, configuration, state, then secret, and stops at the first failure with
// its message. A start refused over the state or the secret may therefore already have created the
// configuration file.
std::expected<Startup, std::string> prepare_start(
    const EngineFiles& files, const std::optional<std::string>& production_secret) {
    auto configuration = read_or_create_configuration(files.configuration_file);
    if (!configuration) return std::unexpected(configuration.error());
    auto state = load_state(files.state_file);
    if (!state) return std::unexpected(messages::state_unreadable(files.state_file, state.error()));
    Startup startup{std::move(*configuration), state->value_or(EngineState{})};
    // The secret is demanded only once the state holds a hash. Without one, a given
    // production_secret is ignored and the start goes ahead.
    if (const auto& hash = startup.state.production_secret_hash) {
        if (!production_secret) return std::unexpected(std::string(messages::k_secret_missing));
        if (!verify_secret(*hash, *production_secret)) {
            return std::unexpected(std::string(messages::k_secret_mismatch));
        }
    }
    return startup;
}

}  // namespace quillmar::reference_engine
