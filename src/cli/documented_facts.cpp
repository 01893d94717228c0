// SPDX-License-Identifier: Apache-2.0
#include "cli/documented_facts.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "console/history.hpp"
#include "console/run_console.hpp"
#include "engine_control/engine_control.hpp"
#include "net/exchange_limits.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/functions.hpp"
#include "quillmar_external_utils/kept_files.hpp"
#include "term/secret_variables.hpp"

namespace quillmar::cli {

namespace {

// The variables the engine quillmar starts does not inherit: "A, B".
std::string secret_variables() {
    // The separator goes before each name but the first, so no comma is left at the end and an
    // empty list gives an empty string.
    std::string names;
    for (const std::string_view name : term::k_secret_variables)
        names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

// Each fact the texts may name, with its value.
std::array<std::pair<std::string_view, std::string>, 15> facts() {
    using external_utils::KeptFile;
    // The closing @ is part of each name, which keeps @MAX_ANSWER@ from matching inside
    // @MAX_ANSWER_MIB@. The MIB value is the byte count shifted right by 20 bits, so a part of a
    // mebibyte is dropped. The array size must be raised when a row is added.
    return {{
        {"@MAX_ANSWER@", std::to_string(net::k_default_max_answer)},
        {"@MAX_ANSWER_MIB@", std::to_string(net::k_default_max_answer >> 20)},
        {"@DEFAULT_HOST@", std::string(external_utils::DEFAULT_HOST)},
        {"@DEFAULT_PORT@", std::to_string(external_utils::DEFAULT_PORT)},
        {"@DEFAULT_EXPIRATION@", std::to_string(external_utils::DEFAULT_EXPIRATION)},
        {"@WORKERS_PER_CPU@", std::to_string(external_utils::WORKERS_PER_CPU)},
        {"@PERMITS_PER_WORKER@", std::to_string(external_utils::PERMITS_PER_WORKER)},
        {"@CREDENTIALS_FILE@", shown_path(KeptFile::credentials)},
        {"@TLS_CERT_FILE@", shown_path(KeptFile::tls_certificate)},
        {"@TLS_KEY_FILE@", shown_path(KeptFile::tls_key)},
        {"@BLOCK_SIZE@", std::to_string(external_utils::BLOCK_SIZE)},
        {"@HISTORY_LIMIT@", std::to_string(console::k_history_limit)},
        {"@NOT_STARTED@", std::string(engine_control::k_has_not_started_text)},
        {"@PROMPT@", std::string(console::k_console_prompt)},
        {"@SECRETS@", secret_variables()},
    }};
}

std::string without_backquotes(std::string text) {
    std::erase(text, '`');
    return text;
}

}  // namespace

std::string shown_path(external_utils::KeptFile file) {
    // The "~/" is literal text for readers. File functions do not expand it, so the result is not
    // a path to open.
    return "~/" + std::string(external_utils::relative_path(file));
}

std::string with_facts(std::string_view text) {
    std::string out(text);
    for (const auto& [name, value] : facts()) {
        // The search resumes after the inserted value, so a value holding its own name cannot loop
        // forever. In "port @DEFAULT_PORT@" the 14-character name is found at 5, and a
        // four-character value makes the next search start at 9. Later facts still scan text that
        // earlier ones inserted.
        for (auto at = out.find(name); at != std::string::npos;
             at = out.find(name, at + value.size())) {
            out.replace(at, name.size(), value);
        }
    }
    return out;
}

std::string footer_line(platform::Variable variable) {
    const platform::VariableRow& row = platform::variable_row(variable);
    std::string line = std::string(row.name) + ": " + with_facts(row.summary);
    if (!row.unset.empty()) line += " (unset: " + with_facts(row.unset) + ")";
    // Backquotes are removed last, so those that came in with a fact's value go too. The full stop
    // is added here and follows the closing bracket when there is an unset note, so the rows'
    // texts should not end with one.
    return without_backquotes(line + ".");
}

}  // namespace quillmar::cli
