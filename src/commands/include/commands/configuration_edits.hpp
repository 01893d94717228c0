// SPDX-License-Identifier: Apache-2.0
#pragma once

// The configuration subcommands as front-end operations. Each returns the
// status text to print (without the final line feed) and whether it is the
// failure form.

#include <cstdint>
#include <string>
#include <string_view>

#include "term/output.hpp"

namespace quillmar::commands {

struct [[nodiscard]] EditStatus {
    std::string text;
    bool failed = false;
    // A line to show before the status text (empty: none).
    std::string warning{};
    // For a person at a terminal only (print_status): the rest of the
    // warning's line; a line after the status text; the status text shown
    // instead of `text` when no engine runs (empty: `text`).
    std::string warning_context{};
    std::string context{};
    std::string text_without_engine{};

    bool operator==(const EditStatus&) const = default;
};

// Prints the warning, if any, and the status text on standard error, with
// their context when standard error is a terminal; false for the failure
// form.
[[nodiscard]] bool print_status(const EditStatus& status, term::Output& output);

// `setup`: the restart form; fails without a readable configuration file.
// Its context says when the host, left out, replaced another one.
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

// `settings --init`: a fresh record from the defaults and the environment in
// place of a missing or unreadable file (kept first, as above). A sound file
// is left as it is, and that is the failure form.
EditStatus initialise_configuration();

}  // namespace quillmar::commands
