// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string_view>

#include "cli/version.hpp"

namespace quillmar::cli {

inline constexpr std::string_view k_application_name = "quillmar";
inline constexpr std::string_view k_application_about = "Engine commands";

// Printed by `help`; also the description of the `help` subcommand.
inline constexpr std::string_view HELP_TEXT =
    "'quillmar hunt' command to start engine\n"
    "'quillmar home' to stop engine\n"
    "'quillmar console' to call console\n"
    "'quillmar setup' to set host and port\n"
    "'quillmar create-superowner' to create superowner\n"
    "'quillmar expiration-check' to set expiration check interval\n"
    "'quillmar default-permits' to set default permits\n"
    "'quillmar version' to show version\n"
    "'quillmar tls-paths' to set TLS certificate and key\n"
    "'quillmar generate-new-secret' to generate new production secret\n"
    "'quillmar disable-reports' to disable reporting issues and bugs\n"
    "'quillmar enable-reports' to enable reporting issues and bugs\n"
    "'quillmar snapshot-rate' to set snapshot rate";

// What the parser's errors are followed by: after a number out of range, in
// the same line, the range ("... from 0 to 65535"); after an unknown word, the
// nearest name ("Did you mean `quillmar hunt`?"); after a required value left
// out that a variable may give, the variable ("--password may also be given
// in QUILLMAR_PASSWORD").
inline constexpr std::string_view k_allowed_range_text = "; the value is a number from 0 to ";
inline constexpr std::string_view k_did_you_mean_text = "Did you mean ";
inline constexpr std::string_view k_also_from_variable = " may also be given in ";

// The --help footer of the subcommands that send a request to the engine,
// before the variables that bound the exchange.
inline constexpr std::string_view k_request_footer =
    "The request goes to a listener on this machine only when it belongs to this user "
    "or root; to another machine it travels in clear text.";

// The --help footer of `status`.
inline constexpr std::string_view k_status_footer =
    "Exit status: 0 when this user's engine runs and listens, as its own, where the "
    "sound configuration file says; 3 when no engine of this user runs; 1 otherwise. "
    "Nothing is started and no request is sent.";

// The --help footer of `settings`.
inline constexpr std::string_view k_settings_footer =
    "Exit status: 0 when the configuration file is sound; 1 otherwise, and when --init "
    "found a sound file or could not write one. Nothing is started and no request is sent.";

}  // namespace quillmar::cli
