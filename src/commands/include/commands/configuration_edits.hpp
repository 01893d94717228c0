// SPDX-License-Identifier: Apache-2.0
#pragma once

// The configuration subcommands as front-end operations. Each returns the
// status text to print (without the final line feed) and whether it is the
// failure form.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmar::commands {

struct EditStatus {
    std::string text;
    bool failed = false;
    // A line to show before the status text (empty: none).
    std::string warning{};

    bool operator==(const EditStatus&) const = default;
};

// `setup`: the restart form; fails without a readable configuration file.
EditStatus set_host_and_port(std::string_view host, std::uint16_t port);

// `tls-paths`: the bare form; empty texts are an invalid request.
EditStatus set_tls_paths(std::string_view certificate, std::string_view key);

// `default-permits`: the restart form.
EditStatus set_default_permits(std::uint64_t permits);

// `expiration-check` and `snapshot-rate`: the short form. An unreadable or
// missing file is replaced by a fresh record (an unreadable one is first kept
// as config.qlmr.bak, earlier copies moving up, and the warning names it);
// only a failed write fails.
EditStatus set_expiration(std::uint64_t seconds);
EditStatus set_snapshot_rate(std::uint64_t rate);

}  // namespace quillmar::commands
