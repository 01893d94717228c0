// SPDX-License-Identifier: Apache-2.0
#include "commands/configuration_edits.hpp"

#include <expected>
#include <functional>
#include <optional>

#include "engine_control/system_processes.hpp"
#include "net/print_response.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/configuration_context.hpp"
#include "quillmar_external_utils/configuration_store.hpp"
#include "quillmar_external_utils/engine_configuration_edits.hpp"
#include "quillmar_external_utils/private_files.hpp"

namespace quillmar::commands {

namespace {

namespace utils = external_utils;

// Between the failure word and the reason: a blank, a line feed, a blank.
constexpr std::string_view k_reason_separator = " \n ";
constexpr std::string_view k_backup_warning =
    "Warning: the unreadable configuration file was kept as ";
// On a terminal, the rest of the backup warning's line.
constexpr std::string_view k_defaults_restored =
    "; the settings were reset to their defaults (host, port, paths)";
// On a terminal, in place of the restart notice when no engine runs.
constexpr std::string_view k_applies_at_next_start =
    "No engine runs: the changes take effect when it starts";
// On a terminal, after `setup` put back the default host over another.
constexpr std::string_view k_host_reset = "The host was set back to its default, ";
// `settings --init`: the file written, the sound file left alone, the failure.
constexpr std::string_view k_fresh_file_written = "A fresh configuration file was written: ";
constexpr std::string_view k_sound_file_kept =
    " is sound; `quillmar settings --init` replaces only a missing or damaged file";
constexpr std::string_view k_fresh_file_failed = "No fresh configuration file was written: ";

constexpr utils::StorePolicy k_replace_unreadable{utils::WhenMissing::create,
                                                  utils::WhenUnreadable::keep_backup_and_replace};

EditStatus failure(std::string_view prefix, std::string_view reason) {
    return {std::string(prefix) + std::string(net::k_false_word) + std::string(k_reason_separator) +
                std::string(reason),
            true};
}

// The status of an edit that failed on the file: when the file was refused
// (a link, a folder open to others) the error kind alone does not say so,
// and the refusal, naming the path, goes before it.
EditStatus failure_on_file(std::string_view prefix, const utils::EditFailure& failed) {
    EditStatus status = failure(prefix, failed.error.display());
    if (!failed.store) return status;
    const std::string& path = utils::CONFIG_FILE.path();
    if (auto checked = utils::check_private_file(path); !checked) {
        status.warning = checked.error().text;
    } else {
        status.context = utils::configuration_file_context(path, *failed.store);
    }
    return status;
}

EditStatus restart_form(const std::expected<utils::Configuration, utils::EditFailure>& result) {
    if (!result) return failure_on_file(net::k_status_label, result.error());
    const std::string success = std::string(net::k_status_label) + std::string(net::k_true_word) +
                                std::string(k_reason_separator);
    return {.text = success + std::string(utils::RESTART_NOTICE),
            .text_without_engine = success + std::string(k_applies_at_next_start)};
}

EditStatus bare_form(const std::expected<utils::Configuration, utils::EditFailure>& result) {
    if (!result) return failure_on_file({}, result.error());
    return {std::string(net::k_true_word), false};
}

EditStatus short_form(const std::expected<void, utils::IoError>& result) {
    if (!result) return failure(net::k_status_label, result.error().text);
    return {std::string(net::k_status_label) + std::string(net::k_true_word), false};
}

// The warning that names where an unreadable file was kept, if it was.
void warn_of_backup(EditStatus& status, const std::optional<std::string>& backup) {
    if (!backup) return;
    status.warning = std::string(k_backup_warning) + *backup;
    status.warning_context = k_defaults_restored;
}

// Sets one field on the stored record, or on a fresh one when the file cannot
// be read; an existing unreadable file is kept beside it first.
EditStatus set_or_create(const std::function<void(utils::Configuration&)>& change) {
    const auto stored =
        utils::update_configuration(utils::CONFIG_FILE.path(), k_replace_unreadable, change);
    EditStatus status = stored ? short_form({}) : short_form(std::unexpected(stored.error().error));
    warn_of_backup(status, stored ? stored->backup : stored.error().backup);
    return status;
}

}  // namespace

bool print_status(const EditStatus& status, term::Output& output) {
    // The warning names a path, the failure's reason may.
    if (!status.warning.empty()) {
        output.err_line(output.outside_text(
            term::Stream::err,
            output.err_is_terminal() ? status.warning + status.warning_context : status.warning));
    }
    const bool engine_runs = !output.err_is_terminal() || status.text_without_engine.empty() ||
                             engine_control::SystemProcesses().engine_running().value_or(true);
    output.err_line(output.outside_text(term::Stream::err,
                                        engine_runs ? status.text : status.text_without_engine));
    output.err_context_line(status.context);
    return !status.failed;
}

EditStatus set_host_and_port(std::string_view host, std::uint16_t port) {
    const auto before = utils::edit_setup(host, std::to_string(port));
    EditStatus status = restart_form(before);
    if (before && host == utils::DEFAULT_HOST && before->setup.host != utils::DEFAULT_HOST) {
        status.context = std::string(k_host_reset) + std::string(utils::DEFAULT_HOST) +
                         " (it was " + before->setup.host + ")";
    }
    return status;
}

EditStatus set_tls_paths(std::string_view certificate, std::string_view key) {
    return bare_form(utils::edit_tls_paths(certificate, key));
}

EditStatus set_default_permits(std::uint64_t permits) {
    return restart_form(utils::edit_permits(permits));
}

EditStatus set_expiration(std::uint64_t seconds) {
    return set_or_create([&](utils::Configuration& c) { c.expiration = seconds; });
}

EditStatus set_snapshot_rate(std::uint64_t rate) {
    return set_or_create([&](utils::Configuration& c) { c.snapshot_rate = rate; });
}

EditStatus initialise_configuration() {
    const std::string& path = utils::CONFIG_FILE.path();
    const auto loaded = utils::load_configuration(path, k_replace_unreadable);
    EditStatus status;
    if (!loaded) {
        status = {std::string(k_fresh_file_failed) + loaded.error().error.text, true};
        status.context = utils::configuration_file_context(path, loaded.error());
    } else if (loaded->before) {
        status = {path + std::string(k_sound_file_kept), true};
    } else {
        status = {std::string(k_fresh_file_written) + path, false};
    }
    warn_of_backup(status, loaded ? loaded->backup : loaded.error().backup);
    return status;
}

}  // namespace quillmar::commands
