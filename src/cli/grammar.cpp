/*
 * Holds the command line's subcommands as constant tables. Each row of the main table pairs a name
 * and a description with a span over one of the argument arrays, or an empty span when it takes no
 * arguments. The spans do not own what they point to, so those arrays stand at namespace scope,
 * where they last as long as the program, and come before the table that names them. Callers reach
 * the rows only through the accessor at the end.
 */
#include "cli/grammar.hpp"

#include "cli/texts.hpp"

namespace quillmar::cli {

namespace {

constexpr std::array k_setup_args{
    ArgumentSpec{"host", Form::option, false, "0.0.0.0", ValueType::text},
    ArgumentSpec{"port", Form::option, false, "21210", ValueType::u16},
};
// Both are required, but only the password has a fallback, so leaving out the username has no
// substitute.
constexpr std::array k_create_superowner_args{
    ArgumentSpec{"username", Form::option, true, std::nullopt, ValueType::text},
    ArgumentSpec{"password", Form::option, true, std::nullopt, ValueType::text,
                 "When left out: asked with hidden input on a terminal, else taken from "
                 "QUILLMAR_PASSWORD",
                 {.asked_on_terminal = true, .environment_variable = "QUILLMAR_PASSWORD"}},
};
constexpr std::array k_tls_paths_args{
    ArgumentSpec{"cert", Form::option, true, std::nullopt, ValueType::text},
    ArgumentSpec{"key", Form::option, true, std::nullopt, ValueType::text},
};
// Being positional, the value is written without an option name, as in "expiration-check 60".
constexpr std::array k_seconds_args{
    ArgumentSpec{"seconds", Form::positional, true, std::nullopt, ValueType::u64},
};
constexpr std::array k_permits_args{
    ArgumentSpec{"permits", Form::positional, true, std::nullopt, ValueType::u64},
};
constexpr std::array k_rate_args{
    ArgumentSpec{"rate", Form::positional, true, std::nullopt, ValueType::u64},
};

constexpr std::array k_subcommands{
    SubcommandSpec{"hunt", "Start the engine", {}},
    SubcommandSpec{"home", "Stop the engine", {}},
    SubcommandSpec{"help", HELP_TEXT, {}},
    SubcommandSpec{"version", "Show version", {}},
    SubcommandSpec{"console", "Call console", {}},
    SubcommandSpec{"generate-new-secret", "Generate new production secret", {}},
    SubcommandSpec{"setup", "Set host and port", k_setup_args},
    SubcommandSpec{"create-superowner", "Create superowner", k_create_superowner_args},
    SubcommandSpec{"tls-paths", "Set TLS certificate and key", k_tls_paths_args},
    SubcommandSpec{"expiration-check", "Set expiration check interval", k_seconds_args},
    SubcommandSpec{"default-permits", "Set default permits", k_permits_args},
    SubcommandSpec{"snapshot-rate", "Set snapshot rate", k_rate_args},
    SubcommandSpec{"disable-reports", "Disable reporting issues and bugs", {}},
    SubcommandSpec{"enable-reports", "Enable reporting issues and bugs", {}},
};

}  // namespace

std::span<const SubcommandSpec> subcommands() { return k_subcommands; }

}  // namespace quillmar::cli
