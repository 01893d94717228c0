#include "cli/run_command.hpp"

#include <string>

#include "cli/texts.hpp"
#include "commands/configuration_edits.hpp"
#include "commands/engine_requests.hpp"
#include "commands/secret.hpp"
#include "console/console_session.hpp"
#include "engine_control/engine_control.hpp"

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

// The configuration subcommands print their status text on standard error,
// after the warning if there is one.
int print_status(const commands::EditStatus& status, term::Output& output) {
    if (!status.warning.empty()) output.err_line(status.warning);
    output.err_line(status.text);
    return status_of(!status.failed);
}

}  // namespace

int run_command(const Command& command, term::Output& output, Runtime& runtime) {
    return std::visit(
        Overloaded{
            [&](const Hunt&) {
                return status_of(!engine_control::is_failure(engine_control::start_engine(output)));
            },
            [&](const Home&) {
                return status_of(!engine_control::is_failure(engine_control::stop_engine(output)));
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
            [&](const Console&) {
                return status_of(console::run_console_session(output, runtime.io()));
            },
            [&](const CreateSuperowner& c) {
                return status_of(
                    commands::create_superowner(c.username, c.password, output, runtime.io()));
            },
            [&](const EnableReports&) {
                return status_of(commands::set_reports(true, output, runtime.io()));
            },
            [&](const DisableReports&) {
                return status_of(commands::set_reports(false, output, runtime.io()));
            },
        },
        command);
}

}  // namespace quillmar::cli
