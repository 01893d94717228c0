// SPDX-License-Identifier: Apache-2.0
#include "credential_sources.hpp"

#include "net/exchange.hpp"
#include "platform/files.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/fatal_error.hpp"
#include "quillmar_external_utils/kept_files.hpp"
#include "quillmar_external_utils/private_files.hpp"
#include "text/unicode.hpp"

namespace quillmar::console {

namespace {

using platform::Variable;
using platform::variable_name;

constexpr std::string_view k_localhost = "localhost";

// The file's path; nothing without a home folder.
std::optional<std::string> credentials_path(const std::optional<std::string>& chosen) {
    if (chosen) return chosen;
    auto path = external_utils::find_home_path(
        external_utils::relative_path(external_utils::KeptFile::credentials));
    if (!path) return std::nullopt;
    return std::move(*path);
}

// `password` as found in `source` (a variable's name, a file's path); one
// that is not UTF-8 cannot go into a text request, and is refused as a typed
// one is rather than sent with U+FFFD in its place.
std::expected<std::optional<std::string>, term::CredentialsError> checked_password(
    std::optional<std::string> password, std::string_view source) {
    if (!password || text::is_valid_utf8(*password)) return password;
    std::string why = std::string(term::k_password_failed_text) + " from " + std::string(source) +
                      ": not valid UTF-8";
    return std::unexpected(
        term::CredentialsError{term::CredentialsFailure::password, std::move(why)});
}

// A script's next line is the user name; once its lines have ended, what
// would have given one.
std::expected<std::string, term::CredentialsError> name_from_script(term::LineReader& lines,
                                                                    Variable name_variable) {
    const auto line = lines.read_line();
    if (line) return std::string(text::trim(*line));
    std::string why(term::failure_text(line.error()));
    if (line.error() == term::LineFailure::end_of_input) {
        why = std::string(k_user_name_failed_text) + std::string(k_supplied_by) +
              std::string(variable_name(name_variable)) + std::string(k_next_line);
    }
    return std::unexpected(
        term::CredentialsError{term::CredentialsFailure::user_name, std::move(why)});
}

}  // namespace

CredentialSources::CredentialSources(term::Output& output,
                                     const external_utils::EnvironmentLookup& environment,
                                     TargetLookup target)
    : m_output(output),
      m_environment(environment),
      m_target(std::move(target)),
      m_file_path(credentials_path(variable(Variable::quillmar_credentials))) {}

std::optional<std::string> CredentialSources::variable(Variable wanted) const {
    auto value = external_utils::text_variable(m_environment, wanted);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

CredentialSources::StoredPassword CredentialSources::password_from_variable() const {
    // Read as stored, not through `variable`, which takes a value that is
    // not UTF-8 for an unset one.
    auto value = m_environment(Variable::quillmar_password);
    if (value && value->empty()) value.reset();
    return checked_password(std::move(value), variable_name(Variable::quillmar_password));
}

const std::vector<CredentialsEntry>& CredentialSources::file_entries() {
    if (m_entries) return *m_entries;
    m_entries.emplace();
    // No file, no word: a console that uses none behaves as it always did.
    if (!m_file_path || !platform::file_identity(*m_file_path)) return *m_entries;
    const auto bytes = external_utils::read_secrets_file(*m_file_path);
    if (bytes) {
        *m_entries = parse_credentials_file(*bytes);
    } else {
        // Once: the entries are kept. The text names the file.
        m_output.err_line(m_output.outside_text(term::Stream::err, bytes.error().text));
    }
    return *m_entries;
}

// An entry must name the host and port the request goes to; the
// listen-on-all address is reached as 127.0.0.1, and that address may also
// be written "localhost".
CredentialSources::StoredPassword CredentialSources::password_from_file(std::string_view username) {
    const auto& entries = file_entries();
    if (entries.empty()) return std::nullopt;
    const auto target = m_target();
    if (!target) return std::nullopt;
    std::vector<std::string> hosts{target->host};
    const std::string_view connected = net::connect_host(target->host);
    if (connected != target->host) hosts.emplace_back(connected);
    if (connected == external_utils::LOCAL_HOST) hosts.emplace_back(k_localhost);
    return checked_password(find_password(entries, hosts, std::to_string(target->port), username),
                            *m_file_path);
}

// What would have given the password: the variable, or a line of the
// credentials file for the address the request goes to (any, when that
// cannot be told) and `username`.
std::string CredentialSources::missing_password_text(std::string_view username) const {
    std::string text = std::string(term::k_password_failed_text) + std::string(k_supplied_by) +
                       std::string(variable_name(Variable::quillmar_password));
    if (!m_file_path) return text;
    const auto target = m_target();
    const std::string host = target ? std::string(net::connect_host(target->host)) : "*";
    const std::string port = target ? std::to_string(target->port) : "*";
    return text + std::string(k_file_line) + credentials_line_start(host, port, username) +
           std::string(k_file_line_to) + *m_file_path;
}

std::expected<term::Credentials, term::CredentialsError> CredentialSources::ask(
    bool superowner, term::LineReader& lines, bool script) {
    term::Credentials credentials;
    const Variable name_variable =
        superowner ? Variable::quillmar_superowner : Variable::quillmar_username;
    if (auto name = variable(name_variable)) {
        credentials.username = std::move(*name);
    } else {
        auto read = script ? name_from_script(lines, name_variable)
                           : term::prompt_user_name(superowner, m_output, lines);
        if (!read) return std::unexpected(read.error());
        credentials.username = std::move(*read);
    }
    auto stored = password_from_variable();
    if (stored && !*stored) stored = password_from_file(credentials.username);
    if (!stored) return std::unexpected(stored.error());
    if (*stored) {
        credentials.password = std::move(**stored);
        return credentials;
    }
    auto typed = term::prompt_password(m_output);
    if (!typed && script && typed.error().failure == term::CredentialsFailure::password) {
        return std::unexpected(term::CredentialsError{term::CredentialsFailure::password,
                                                      missing_password_text(credentials.username)});
    }
    if (!typed) return std::unexpected(typed.error());
    credentials.password = std::move(*typed);
    return credentials;
}

}  // namespace quillmar::console
