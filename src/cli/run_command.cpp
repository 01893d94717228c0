#include "cli/run_command.hpp"

#include <string>

#include "cli/grammar.hpp"
#include "cli/texts.hpp"
#include "commands/configuration_edits.hpp"
#include "commands/secret.hpp"
#include "engine/engine_control.hpp"

namespace quillmar::cli {

namespace {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out for compilers without aggregate deduction (clang before 17).
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

int status_of(bool success) { return success ? k_success_status : k_failure_status; }

// The configuration subcommands print their status text on standard error.
int print_status(const commands::EditStatus& status, term::Output& output) {
    output.err_line(status.text);
    return status_of(!status.failed);
}

// Subcommands whose operations are not part of this build yet.
int not_available(const Command& command, term::Output& output) {
    const std::string_view name = subcommands()[command.index()].name;
    output.err_line("quillmar: '" + std::string(name) + "' is not available in this build");
    return k_failure_status;
}

}  // namespace

int run_command(const Command& command, term::Output& output, Runtime& /*runtime*/) {
    return std::visit(
        Overloaded{
            [&](const Hunt&) {
                return status_of(!engine::is_failure(engine::start_engine(output)));
            },
            [&](const Home&) {
                return status_of(!engine::is_failure(engine::stop_engine(output)));
            },
            [&](const Help&) {
                output.err_line(HELP_TEXT);
                return k_success_status;
            },
            [&](const Version&) {
                output.err_line(VERSION_TEXT);
                return k_success_status;
            },
            [&](const GenerateNewSecret&) {
                return status_of(commands::generate_secret(output));
            },
            [&](const Setup& c) {
                return print_status(commands::set_host_and_port(c.host, c.port), output);
            },
            [&](const TlsPaths& c) {
                return print_status(commands::set_tls_paths(c.cert, c.key), output);
            },
            [&](const DefaultPermits& c) {
                return print_status(commands::set_default_permits(c.permits), output);
            },
            [&](const ExpirationCheck& c) {
                return print_status(commands::set_expiration(c.seconds), output);
            },
            [&](const SnapshotRate& c) {
                return print_status(commands::set_snapshot_rate(c.rate), output);
            },
            [&](const auto&) { return not_available(command, output); },
        },
        command);
}

}  // namespace quillmar::cli
