// SPDX-License-Identifier: Apache-2.0
#include "credential_sources.hpp"

#include "net/exchange.hpp"
#include "platform/files.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/configuration_cache.hpp"
#include "quillmar_external_utils/fatal_error.hpp"
#include "quillmar_external_utils/private_files.hpp"
#include "term/secret_variables.hpp"

namespace quillmar::console {

namespace {

constexpr std::string_view k_localhost = "localhost";

// The file's path; nothing without a home folder.
std::optional<std::string> credentials_path(const std::optional<std::string>& chosen) {
    if (chosen) return chosen;
    try {
        return external_utils::home_path(k_credentials_file);
    } catch (const external_utils::FatalError&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> CredentialSources::variable(std::string_view name) const {
    auto value = external_utils::text_variable(m_environment, std::string(name));
    if (!value || value->empty()) return std::nullopt;
    return value;
}

const std::vector<CredentialsEntry>& CredentialSources::file_entries() {
    if (m_entries) return *m_entries;
    m_entries.emplace();
    const auto path = credentials_path(variable(k_credentials_file_variable));
    // No file, no word: a console that uses none behaves as it always did.
    if (!path || !platform::file_identity(*path)) return *m_entries;
    const auto bytes = external_utils::read_secrets_file(*path);
    if (bytes) {
        *m_entries = parse_credentials_file(*bytes);
    } else {
        // Once: the entries are kept. The text names the file.
        m_output.err_line(m_output.outside_text(term::Stream::err, bytes.error().text));
    }
    return *m_entries;
}

// The request goes to the configured host and port, so those are what an
// entry must name; the listen-on-all address is reached as 127.0.0.1, and
// that address may also be written "localhost".
std::optional<std::string> CredentialSources::password_from_file(std::string_view username) {
    const auto& entries = file_entries();
    if (entries.empty()) return std::nullopt;
    const auto configuration =
        external_utils::read_from_file_cached(external_utils::CONFIG_FILE.path());
    if (!configuration) return std::nullopt;
    const auto& setup = configuration->setup;
    std::vector<std::string> hosts{setup.host};
    const std::string_view connected = net::connect_host(setup.host);
    if (connected != setup.host) hosts.emplace_back(connected);
    if (connected == external_utils::LOCAL_HOST) hosts.emplace_back(k_localhost);
    return find_password(entries, hosts, std::to_string(setup.port), username);
}

std::expected<term::Credentials, term::CredentialsError> CredentialSources::ask(
    bool superowner, term::LineReader& lines, bool show_label) {
    term::Credentials credentials;
    if (auto name = variable(superowner ? k_superowner_variable : k_username_variable)) {
        credentials.username = std::move(*name);
    } else {
        auto read = term::prompt_user_name(superowner, m_output, lines, show_label);
        if (!read) return std::unexpected(read.error());
        credentials.username = std::move(*read);
    }
    auto password = variable(term::k_password_variable);
    if (!password) password = password_from_file(credentials.username);
    if (!password) {
        auto typed = term::prompt_password(m_output);
        if (!typed) return std::unexpected(typed.error());
        password = std::move(*typed);
    }
    credentials.password = std::move(*password);
    return credentials;
}

}  // namespace quillmar::console
