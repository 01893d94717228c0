// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/configuration.hpp"

#include "platform/files.hpp"
#include "quillmar_external_utils/fatal_error.hpp"
#include "text/unicode.hpp"

namespace quillmar::external_utils {

namespace {

// Builds a `Configuration` from environment variables, with defaults for what they leave out, and
// resolves paths below the home folder. The short `from_environment` gathers the permit total and
// the process environment and hands them to the long one, which works from what it is given. A
// failed home lookup travels as an error out of `find_home_path` and becomes a `FatalError` in
// `home_path`.
constexpr std::string_view k_no_home_folder = "Could not determine home directory";
constexpr std::string_view k_path_not_utf8 = "Path contains invalid UTF-8";

}  // namespace

std::expected<std::string, std::string_view> find_home_path(std::string_view relative) {
    const auto home = platform::home_folder();
    if (!home) {
        return std::unexpected(home.error() == platform::HomeFolderError::not_found
                                   ? k_no_home_folder
                                   : k_path_not_utf8);
    }
    std::string path = *home;
    const char separator = platform::path_separator();
    // A home of "/" gives "/name" and not "//name"; an empty home gives a path that starts at the
    // separator.
    if (path.empty() || path.back() != separator) path.push_back(separator);
    path += relative;
    // The joined path is checked, so bad bytes in `relative` are refused as well.
    if (!text::is_valid_utf8(path)) return std::unexpected(k_path_not_utf8);
    return path;
}

std::string home_path(std::string_view relative) {
    auto path = find_home_path(relative);
    if (!path) throw FatalError(std::string(path.error()));
    return std::move(*path);
}

const std::string& HomeFile::path() const {
    // Concurrent first callers wait for one lookup. If `home_path` throws, the flag stays unset
    // and the next call tries again.
    std::call_once(m_once, [this] { m_path = home_path(m_relative); });
    return m_path;
}

Configuration Configuration::from_environment(std::span<const bool> server_flags) {
    return from_environment(server_flags, total_permits(), process_environment());
}

Configuration Configuration::from_environment(std::span<const bool> server_flags,
                                              std::uint64_t total_permits,
                                              const EnvironmentLookup& environment) {
    const auto servers = distribute_server_permits(server_flags, total_permits);
    // One share of the whole total serves all three operation kinds; the server flags play no part
    // in it.
    const std::uint64_t operations = share(total_permits, 0.1f);
    using platform::Variable;
    // The fallback comes as a `HomeFile`, not as a finished path: the home folder is looked up
    // only when the variable gives no value, so a process with both variables set can run without
    // one.
    auto tls_path = [&](Variable variable, const HomeFile& fallback) {
        if (auto value = text_variable(environment, variable)) return *value;
        return fallback.path();
    };
    return Configuration{
        .setup = {.host = std::string(DEFAULT_HOST),
                  .port = static_cast<std::uint16_t>(
                      unsigned_variable(environment, Variable::quillmar_port, UINT16_MAX)
                          .value_or(DEFAULT_PORT))},
        .expiration = unsigned_variable(environment, Variable::quillmar_expiration_rate, UINT64_MAX)
                          .value_or(DEFAULT_EXPIRATION),
        .snapshot_rate =
            unsigned_variable(environment, Variable::quillmar_snapshot_rate, UINT64_MAX)
                .value_or(0),
        .servers_permits = {servers.begin(), servers.end()},
        .default_index_operations_permits = operations,
        .default_timer_operations_permits = operations,
        .default_bulk_operations_permits = operations,
        .tls_certificate_path = tls_path(Variable::quillmar_tls_cert, TLS_CERT_FILE),
        .tls_key_path = tls_path(Variable::quillmar_tls_key, TLS_KEY_FILE),
        .manual = false,
    };
}

}  // namespace quillmar::external_utils
