// SPDX-License-Identifier: Apache-2.0
#pragma once

// Credentials for a console whose commands no person types at a terminal:
// from the environment and the credentials file first, the prompts after.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/credentials_file.hpp"
#include "net/send_request.hpp"
#include "quillmar_external_utils/functions.hpp"
#include "term/credentials.hpp"
#include "term/line_reader.hpp"
#include "term/output.hpp"

namespace quillmar::console {

// What a script is told when a credential is missing: the failure, then what
// would supply it.
inline constexpr std::string_view k_user_name_failed_text = "Failed to read user name";
inline constexpr std::string_view k_supplied_by = ": set ";
inline constexpr std::string_view k_next_line = " or give it as the script's next line";
inline constexpr std::string_view k_file_line = " or add a line for ";
inline constexpr std::string_view k_file_line_to = " to ";

class CredentialSources {
public:
    // Where the request the credentials are for goes; the configuration
    // file's error when that cannot be told.
    using TargetLookup = std::function<std::expected<net::Target, net::ExchangeError>()>;

    // `output` takes the prompts and the one warning about an unusable
    // credentials file; `target` says which entries of that file apply.
    CredentialSources(term::Output& output, const external_utils::EnvironmentLookup& environment,
                      TargetLookup target);

    // The user name: QUILLMAR_SUPEROWNER (superowner form) or
    // QUILLMAR_USERNAME (owner form) when set and not empty, and then no line
    // is read; else the next line of `lines`, after the label unless it
    // comes from a `script`. The password for that name: QUILLMAR_PASSWORD
    // when set and not empty, else the credentials file's first entry for
    // the host and port the request goes to and that name, else the hidden
    // prompt (which fails without a terminal). Fails as
    // `term::prompt_credentials` does, and as a typed password that is not
    // UTF-8 fails when the variable's or the file's is not, its source named.
    // A script is told what would supply a value it lacks: the name's
    // variable when its lines have ended, the password's variable and the
    // credentials file's line when the prompt failed.
    [[nodiscard]] std::expected<term::Credentials, term::CredentialsError> ask(
        bool superowner, term::LineReader& lines, bool script);

private:
    using StoredPassword = std::expected<std::optional<std::string>, term::CredentialsError>;

    std::optional<std::string> variable(platform::Variable wanted) const;
    StoredPassword password_from_variable() const;
    StoredPassword password_from_file(std::string_view username);
    const std::vector<CredentialsEntry>& file_entries();
    std::string missing_password_text(std::string_view username) const;

    term::Output& m_output;
    const external_utils::EnvironmentLookup& m_environment;
    TargetLookup m_target;
    std::optional<std::string> m_file_path;                  // none without a home folder
    std::optional<std::vector<CredentialsEntry>> m_entries;  // read once, at first need
};

}  // namespace quillmar::console
