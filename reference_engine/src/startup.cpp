// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/startup.hpp"

#include "platform/files.hpp"
#include "quillmar_external_utils/fs_operations.hpp"
#include "reference_engine/messages.hpp"
#include "reference_engine/passwords.hpp"

namespace quillmar::reference_engine {

namespace {

namespace utils = external_utils;

bool is_missing(const utils::IoError& error) {
    return error.kind == utils::IoErrorKind::system && platform::is_not_found(error.code);
}

// The record, nothing when the file does not exist, or why it cannot be read.
std::expected<std::optional<utils::Configuration>, std::string> read_configuration(
    const std::string& path) {
    auto configuration = utils::read_from_file(path, utils::BLOCK_SIZE);
    if (configuration) return std::move(*configuration);
    if (is_missing(configuration.error())) return std::nullopt;
    return std::unexpected(messages::configuration_unreadable(path, configuration.error().text));
}

// A missing file is made, under the update lock after looking once more, so
// that a file another edit has just made is not replaced.
std::expected<utils::Configuration, std::string> read_or_create_configuration(
    const std::string& path) {
    std::optional<platform::FileLock> lock;
    for (;;) {
        auto configuration = read_configuration(path);
        if (!configuration) return std::unexpected(configuration.error());
        if (*configuration) return std::move(**configuration);
        if (lock) break;
        auto taken = utils::lock_for_update(path);
        if (!taken) {
            return std::unexpected(messages::configuration_not_written(path, taken.error().text));
        }
        lock.emplace(std::move(*taken));
    }
    auto fresh = utils::Configuration::from_environment(utils::k_first_server_only);
    if (const auto written = utils::write_to_file(fresh, path, utils::BLOCK_SIZE); !written) {
        return std::unexpected(messages::configuration_not_written(path, written.error().text));
    }
    return fresh;
}

}  // namespace

std::expected<Startup, std::string> prepare_start(
    const EngineFiles& files, const std::optional<std::string>& production_secret) {
    auto configuration = read_or_create_configuration(files.configuration_file);
    if (!configuration) return std::unexpected(configuration.error());
    auto state = load_state(files.state_file);
    if (!state) return std::unexpected(messages::state_unreadable(files.state_file, state.error()));
    Startup startup{std::move(*configuration), state->value_or(EngineState{})};
    if (const auto& hash = startup.state.production_secret_hash) {
        if (!production_secret) return std::unexpected(std::string(messages::k_secret_missing));
        if (!verify_secret(*hash, *production_secret)) {
            return std::unexpected(std::string(messages::k_secret_mismatch));
        }
    }
    return startup;
}

}  // namespace quillmar::reference_engine
