// SPDX-License-Identifier: Apache-2.0
#pragma once

// The engine's configuration record, its fixed locations and constants, and
// its JSON body.

#include <array>
#include <cstdint>
#include <expected>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmar_external_utils/functions.hpp"
#include "quillmar_external_utils/kept_files.hpp"

namespace quillmar::external_utils {

// Where the engine listens.
struct Setup {
    std::string host;
    std::uint16_t port = 0;

    bool operator==(const Setup&) const = default;
};

// The whole configuration file. The declaration order is the key order of
// the JSON body and the element order of its array form.
struct Configuration {
    Setup setup;
    std::uint64_t expiration = 0;
    std::uint64_t snapshot_rate = 0;
    std::vector<std::uint64_t> servers_permits;
    std::uint64_t default_index_operations_permits = 0;
    std::uint64_t default_timer_operations_permits = 0;
    std::uint64_t default_bulk_operations_permits = 0;
    std::string tls_certificate_path;
    std::string tls_key_path;
    bool manual = false;

    // A fresh record from built-in values and the QUILLMAR_* variables;
    // `server_flags` say which server slots get permits. May stop the program
    // (FatalError) when a default TLS path needs the missing home folder.
    static Configuration from_environment(std::span<const bool> server_flags);

    // The same with the permit total and the environment given.
    static Configuration from_environment(std::span<const bool> server_flags,
                                          std::uint64_t total_permits,
                                          const EnvironmentLookup& environment);

    bool operator==(const Configuration&) const = default;
};

inline constexpr std::string_view DEFAULT_HOST = "0.0.0.0";
inline constexpr std::string_view LOCAL_HOST = "127.0.0.1";
inline constexpr std::uint16_t DEFAULT_PORT = 21210;
inline constexpr std::uint64_t DEFAULT_EXPIRATION = 100 * 10;
inline constexpr std::size_t BLOCK_SIZE = 4096;

// The server slots of a record made from nothing: the first one only.
inline constexpr std::array<bool, 3> k_first_server_only{true, false, false};

// Told to the operator after a change that the engine reads only at start.
inline constexpr std::string_view RESTART_NOTICE =
    "Please restart the engine for changes to take effect";

// The home folder joined with `relative` by the platform's separator, or why
// there is none ("Could not determine home directory" / "Path contains
// invalid UTF-8"), for a caller that can go on without the file.
[[nodiscard]] std::expected<std::string, std::string_view> find_home_path(
    std::string_view relative);

// The same for a caller that cannot go on without it: throws FatalError with
// that text.
std::string home_path(std::string_view relative);

// A kept file's location under the home folder, resolved on first use and
// kept; a failure to resolve stops the program as `home_path` does.
class HomeFile {
public:
    explicit constexpr HomeFile(KeptFile file) : m_relative(relative_path(file)) {}
    const std::string& path() const;

private:
    std::string_view m_relative;
    mutable std::once_flag m_once;
    mutable std::string m_path;
};

inline const HomeFile CONFIG_FILE{KeptFile::configuration};
inline const HomeFile TLS_CERT_FILE{KeptFile::tls_certificate};
inline const HomeFile TLS_KEY_FILE{KeptFile::tls_key};

// The compact JSON body: keys in declaration order, no white space. Never fails.
std::string to_json(const Configuration& configuration);

struct DecodeError {
    std::string message;
};

// Reads a body in object or array form. Every field is required exactly once;
// unknown keys are skipped; numbers must be plain unsigned integers within
// their field's width; only white space may follow the value.
[[nodiscard]] std::expected<Configuration, DecodeError> from_json(std::string_view body);

}  // namespace quillmar::external_utils
