#pragma once

// The parsed subcommand with its typed arguments, one alternative per
// subcommand in declaration order.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quillmar::cli {

struct Hunt {
    bool operator==(const Hunt&) const = default;
};
struct Home {
    bool operator==(const Home&) const = default;
};
struct Help {
    bool operator==(const Help&) const = default;
};
struct Version {
    bool operator==(const Version&) const = default;
};
struct Console {
    bool operator==(const Console&) const = default;
};
struct GenerateNewSecret {
    bool operator==(const GenerateNewSecret&) const = default;
};
struct Setup {
    std::string host;
    std::uint16_t port = 0;
    bool operator==(const Setup&) const = default;
};
struct CreateSuperowner {
    std::string username;
    std::optional<std::string> password;  // nothing: to be asked with hidden input
    bool operator==(const CreateSuperowner&) const = default;
};
struct TlsPaths {
    std::string cert;
    std::string key;
    bool operator==(const TlsPaths&) const = default;
};
struct ExpirationCheck {
    std::uint64_t seconds = 0;
    bool operator==(const ExpirationCheck&) const = default;
};
struct DefaultPermits {
    std::uint64_t permits = 0;
    bool operator==(const DefaultPermits&) const = default;
};
struct SnapshotRate {
    std::uint64_t rate = 0;
    bool operator==(const SnapshotRate&) const = default;
};
struct DisableReports {
    bool operator==(const DisableReports&) const = default;
};
struct EnableReports {
    bool operator==(const EnableReports&) const = default;
};

using Command = std::variant<Hunt, Home, Help, Version, Console, GenerateNewSecret, Setup,
                             CreateSuperowner, TlsPaths, ExpirationCheck, DefaultPermits,
                             SnapshotRate, DisableReports, EnableReports>;

}  // namespace quillmar::cli
