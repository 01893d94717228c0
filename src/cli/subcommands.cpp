// SPDX-License-Identifier: Apache-2.0
// The subcommand table and the function each row runs. A new subcommand is
// one row here and one function above it.

#include "cli/subcommands.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/run_command.hpp"
#include "cli/texts.hpp"
#include "commands/configuration_edits.hpp"
#include "commands/engine_requests.hpp"
#include "commands/secret.hpp"
#include "commands/settings.hpp"
#include "commands/status.hpp"
#include "console/console_session.hpp"
#include "engine_control/engine_control.hpp"
#include "net/send_request.hpp"

namespace quillmar::cli {

namespace {

// The value the parser filled in for `name`. The parser fills every argument
// of the row with its table type, so a miss is a row and a function that
// disagree: a fault in this file.
template <class T>
const T& value(const Command& command, std::string_view name) {
    if (const T* found = command.get<T>(name)) return *found;
    throw std::logic_error("subcommand " + std::string(command.name) + " has no argument " +
                           std::string(name) + " of that type");
}

// A text that may be left out: nothing when it is to be asked on the
// terminal, or was not given and has no default.
std::optional<std::string> text_if_given(const Command& command, std::string_view name) {
    if (const auto* text = command.get<std::string>(name)) return *text;
    return std::nullopt;
}

// The address chosen with --host and --port; nothing when neither was given.
std::optional<net::Target> chosen_target(const Command& command) {
    const auto host = text_if_given(command, "host");
    const auto* port = command.get<std::uint16_t>("port");
    if (!host && port == nullptr) return std::nullopt;
    return net::chosen_target(host, port != nullptr ? std::optional(*port) : std::nullopt);
}

// The configuration subcommands print their status text on standard error,
// after the warning if there is one.
using commands::print_status;

bool hunt(const Command&, Context& c) {
    return !engine_control::is_failure(engine_control::start_engine(c.output));
}

bool home(const Command&, Context& c) {
    return !engine_control::is_failure(engine_control::stop_engine(c.output));
}

// A stop that failed leaves the old engine running: nothing is started then,
// since "Engine is running" would pass it off as the restarted one.
bool restart(const Command& command, Context& c) { return home(command, c) && hunt(command, c); }

bool help(const Command&, Context& c) {
    c.output.err_line(HELP_TEXT);
    return true;
}

bool version(const Command&, Context& c) {
    c.output.err_line(VERSION_TEXT);
    return true;
}

bool console(const Command& command, Context& c) {
    const console::ScriptOptions options{
        .commands = value<std::vector<std::string>>(command, "command"),
        .file = text_if_given(command, "file"),
        .keep_going = value<bool>(command, "keep-going"),
        .json = value<bool>(command, "json"),
        .target = chosen_target(command),
    };
    return console::run_console_session(c.output, c.runtime.io(), options);
}

// How the answer is shown: as one JSON line when --json was given.
commands::AnswerForm answer_form(const Command& command) {
    return value<bool>(command, "json") ? commands::AnswerForm::json : commands::AnswerForm::human;
}

bool generate_new_secret(const Command& command, Context& c) {
    return commands::generate_secret(c.output, answer_form(command));
}

bool setup(const Command& command, Context& c) {
    return print_status(commands::set_host_and_port(value<std::string>(command, "host"),
                                                    value<std::uint16_t>(command, "port")),
                        c.output);
}

bool create_superowner(const Command& command, Context& c) {
    return commands::create_superowner(value<std::string>(command, "username"),
                                       text_if_given(command, "password"), answer_form(command),
                                       c.output, c.runtime.io(), chosen_target(command));
}

bool tls_paths(const Command& command, Context& c) {
    return print_status(commands::set_tls_paths(value<std::string>(command, "cert"),
                                                value<std::string>(command, "key")),
                        c.output);
}

bool expiration_check(const Command& command, Context& c) {
    return print_status(commands::set_expiration(value<std::uint64_t>(command, "seconds")),
                        c.output);
}

bool default_permits(const Command& command, Context& c) {
    return print_status(commands::set_default_permits(value<std::uint64_t>(command, "permits")),
                        c.output);
}

bool snapshot_rate(const Command& command, Context& c) {
    return print_status(commands::set_snapshot_rate(value<std::uint64_t>(command, "rate")),
                        c.output);
}

bool disable_reports(const Command& command, Context& c) {
    return commands::set_reports(false, answer_form(command), c.output, c.runtime.io(),
                                 chosen_target(command));
}

bool enable_reports(const Command& command, Context& c) {
    return commands::set_reports(true, answer_form(command), c.output, c.runtime.io(),
                                 chosen_target(command));
}

int status(const Command& command, Context& c) {
    switch (commands::show_status(value<bool>(command, "json"), c.output, c.runtime.io(),
                                  chosen_target(command))) {
        case commands::StatusVerdict::sound: return k_success_status;
        case commands::StatusVerdict::not_running: return k_not_running_status;
        case commands::StatusVerdict::faulty: break;
    }
    return k_failure_status;
}

bool settings(const Command& command, Context& c) {
    if (value<bool>(command, "init") &&
        !print_status(commands::initialise_configuration(), c.output)) {
        return false;
    }
    return commands::show_settings(value<bool>(command, "json"), c.output);
}

constexpr ArgumentDeclaration required_option(std::string_view name) {
    return {.name = name, .form = Form::option, .required = true};
}

constexpr ArgumentDeclaration count(std::string_view name) {
    return {.name = name, .form = Form::positional, .required = true, .type = ValueType::u64};
}

constexpr ArgumentDeclaration flag(std::string_view name, std::string_view help) {
    return {.name = name, .form = Form::flag, .help = help};
}

constexpr ArgumentDeclaration k_answer_as_json =
    flag("json", "Print the engine's answer as one JSON line on standard output");

// Another engine than the configured one, for this run only.
constexpr ArgumentDeclaration k_target_host{
    .name = "host",
    .help =
        "Send to the engine on this host instead of the configured one, and start no engine "
        "(the port, left out, is the configured one)"};
constexpr ArgumentDeclaration k_target_port{
    .name = "port",
    .type = ValueType::u16,
    .help =
        "Send to the engine on this port instead of the configured one, and start no engine "
        "(the host, left out, is the configured one)"};

// What bounds an exchange with the engine.
constexpr std::array k_request_variables{platform::Variable::quillmar_timeout,
                                         platform::Variable::quillmar_max_answer};

// What the console runs instead of reading lines: --command and --file.
constexpr std::array<std::string_view, 2> k_script_sources{"command", "file"};

constexpr std::array k_subcommands{
    Subcommand{.name = "hunt", .description = "Start the engine", .run = hunt},
    Subcommand{.name = "home", .description = "Stop the engine", .run = home},
    Subcommand{
        .name = "restart", .description = "Stop the engine and start it again", .run = restart},
    Subcommand{.name = "help", .description = HELP_TEXT, .run = help},
    Subcommand{.name = "version", .description = "Show version", .run = version},
    Subcommand{
        .name = "console",
        .description = "Call console",
        .arguments = {{.name = "command",
                       .form = Form::repeated_option,
                       .help = "Run this console command and end, without banner or prompts; "
                               "may be given more than once, run in order. A line a command asks "
                               "for next (a user name without QUILLMAR_SUPEROWNER or "
                               "QUILLMAR_USERNAME, the addresses of allow-sharding or "
                               "whitelist-sharding_nodes) is the next --command"},
                      {.name = "file",
                       .help = "Run the console commands in this file, one a line (- for "
                               "standard input), after any --command, and end; a line a command "
                               "asks for next is the file's next line",
                       .value_name = "path"},
                      flag("keep-going",
                           "With --command or --file: go on after a command failed (exit "
                           "status 1 if any did)"),
                      {.name = "json",
                       .form = Form::flag,
                       .help = "With --command or --file: print each answer as one JSON line "
                               "on standard output (help's listings go to standard error)",
                       .needs_one_of = k_script_sources},
                      k_target_host,
                      k_target_port},
        .run = console},
    Subcommand{.name = "generate-new-secret",
               .description = "Generate new production secret",
               .arguments = {flag("json",
                                  "Print the secret as {\"secret\": ...}, one JSON line on "
                                  "standard output")},
               .run = generate_new_secret},
    Subcommand{
        .name = "setup",
        .description = "Set host and port",
        .arguments =
            {{.name = "host",
              .default_text = "0.0.0.0",
              .help =
                  "The host the engine listens on (left out: the default, not the stored host)"},
             {.name = "port",
              .default_text = "21210",
              .type = ValueType::u16,
              .help =
                  "The port the engine listens on (left out: the default, not the stored port)"}},
        .run = setup},
    Subcommand{
        .name = "create-superowner",
        .description = "Create superowner",
        .arguments = {required_option("username"),
                      {.name = "password",
                       .required = true,
                       .help = "When left out: asked with hidden input on a terminal, else taken "
                               "from QUILLMAR_PASSWORD",
                       .fallback = {.asked_on_terminal = true,
                                    .variable = platform::Variable::quillmar_password}},
                      k_answer_as_json,
                      k_target_host,
                      k_target_port},
        .run = create_superowner,
        .footer = k_request_footer,
        .footer_variables = k_request_variables},
    Subcommand{.name = "tls-paths",
               .description = "Set TLS certificate and key",
               .arguments = {required_option("cert"), required_option("key")},
               .run = tls_paths},
    Subcommand{.name = "expiration-check",
               .description = "Set expiration check interval",
               .arguments = {count("seconds")},
               .run = expiration_check},
    Subcommand{.name = "default-permits",
               .description = "Set default permits",
               .arguments = {count("permits")},
               .run = default_permits},
    Subcommand{.name = "snapshot-rate",
               .description = "Set snapshot rate",
               .arguments = {count("rate")},
               .run = snapshot_rate},
    Subcommand{.name = "disable-reports",
               .description = commands::k_disable_reports_summary,
               .arguments = {k_answer_as_json, k_target_host, k_target_port},
               .run = disable_reports,
               .footer = k_request_footer,
               .footer_variables = k_request_variables},
    Subcommand{.name = "enable-reports",
               .description = commands::k_enable_reports_summary,
               .arguments = {k_answer_as_json, k_target_host, k_target_port},
               .run = enable_reports,
               .footer = k_request_footer,
               .footer_variables = k_request_variables},
    Subcommand{.name = "status",
               .description = "Show the engine's process, address, listener and configuration",
               .arguments = {flag("json", "Print the status as one JSON object on standard output"),
                             k_target_host, k_target_port},
               .run = status,
               .footer = k_status_footer},
    Subcommand{
        .name = "settings",
        .description = "Show every setting of the configuration file, its unit and its default",
        .arguments = {flag("json", "Print the settings as one JSON object on standard output"),
                      flag("init",
                           "First write a fresh configuration file from the defaults and the "
                           "environment where there is none or it is damaged (kept as a "
                           "backup); a sound file is never replaced")},
        .run = settings,
        .footer = k_settings_footer},
};

}  // namespace

std::span<const Subcommand> subcommands() { return k_subcommands; }

const Subcommand* find_subcommand(std::string_view name) {
    const auto* found = std::find_if(k_subcommands.begin(), k_subcommands.end(),
                                     [&](const Subcommand& row) { return row.name == name; });
    return found == k_subcommands.end() ? nullptr : &*found;
}

}  // namespace quillmar::cli
