// SPDX-License-Identifier: Apache-2.0
// The subcommand table and the function each row runs. A new subcommand is
// its arguments, one function that names them, and one row.

#include "cli/subcommands.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/run_command.hpp"
#include "cli/texts.hpp"
#include "cli/typed_arguments.hpp"
#include "commands/configuration_edits.hpp"
#include "commands/engine_requests.hpp"
#include "commands/secret.hpp"
#include "commands/settings.hpp"
#include "commands/status.hpp"
#include "console/console_session.hpp"
#include "engine_control/engine_control.hpp"
#include "net/send_request.hpp"
#include "quillmar_external_utils/configuration.hpp"

namespace quillmar::cli {

namespace {

// Ties each subcommand's name, its arguments and the function that runs it into one table fixed at
// compile time. The argument constants come first; a function lists those it reads in its Given
// parameter, and row<> copies that list into the table, so parser and function agree on order and
// types. The parser walks the table through subcommands() to declare the grammar, and
// find_subcommand() later leads a parsed command back to its row. The functions keep no state
// here: they read values with value<>, pass them to the engine, console or configuration code, and
// turn the outcome into a bool or an exit status.
consteval Argument<std::string> required_option(std::string_view name) {
    return Argument<std::string>({.name = name, .form = Form::option, .required = true});
}

// The number is given bare, as in `snapshot-rate 5`. Argument sets the value type to u64 from its
// template parameter, so the parser refuses anything that is not an unsigned 64-bit number before
// the function runs; 0 passes that check.
consteval Argument<std::uint64_t> count(std::string_view name) {
    return Argument<std::uint64_t>({.name = name, .form = Form::positional, .required = true});
}

// A flag left out reads as false, so its function needs no optional. Giving it twice is a parse
// error.
consteval Argument<bool> flag(std::string_view name, std::string_view help) {
    return Argument<bool>({.name = name, .form = Form::flag, .help = help});
}

// Each argument once, named where its function reads it; its row takes it
// from the function. console:
constexpr Argument<std::vector<std::string>> k_script_commands{
    {.name = "command",
     .form = Form::repeated_option,
     .help = "Run this console command and end, without banner or prompts; may be given more "
             "than once, run in order. A line a command asks for next (a user name without "
             "QUILLMAR_SUPEROWNER or QUILLMAR_USERNAME, the addresses of allow-sharding or "
             "whitelist-sharding_nodes) is the next --command"}};
constexpr Argument<std::optional<std::string>> k_script_file{
    {.name = "file",
     .help = "Run the console commands in this file, one a line (- for standard input), after "
             "any --command, and end; a line a command asks for next is the file's next line",
     .value_name = "path"}};
// What the console runs instead of reading lines.
constexpr std::array k_script_sources{k_script_commands.declaration.name,
                                      k_script_file.declaration.name};
constexpr Argument<bool> k_keep_going =
    flag("keep-going",
         "With --command or --file: go on after a command failed (exit status 1 if any did)");
// `console --json` alone is refused after parsing, with "--command or --file" named as what it
// needs; one of the two is enough. The names come from the declarations themselves, so renaming an
// option keeps this check in step.
constexpr Argument<bool> k_script_json{
    {.name = "json",
     .form = Form::flag,
     .help = "With --command or --file: print each answer as one JSON line on standard output "
             "(help's listings go to standard error)",
     .needs_one_of = k_script_sources}};

// create-superowner and the reports:
constexpr Argument<bool> k_answer_as_json =
    flag("json", "Print the engine's answer as one JSON line on standard output");

// Another engine than the configured one, for this run only.
constexpr Argument<std::optional<std::string>> k_target_host{
    {.name = "host",
     .help = "Send to the engine on this host instead of the configured one, and start no engine "
             "(the port, left out, is the configured one)"}};
// The 16-bit type sets the range: 65535 is accepted, while 65536 is refused with the allowed range
// in the message.
constexpr Argument<std::optional<std::uint16_t>> k_target_port{
    {.name = "port",
     .help = "Send to the engine on this port instead of the configured one, and start no engine "
             "(the host, left out, is the configured one)"}};

// generate-new-secret, setup, create-superowner and the configuration edits:
constexpr Argument<bool> k_secret_as_json =
    flag("json", "Print the secret as {\"secret\": ...}, one JSON line on standard output");

// Having a default makes this a plain string rather than an optional: the function gets a value
// whether or not the option was typed.
constexpr Argument<std::string> k_listen_host{
    {.name = "host",
     .default_text = external_utils::DEFAULT_HOST,
     .help = "The host the engine listens on (left out: the default, not the stored host)"}};
// Defaults are declared as text, so k_decimal spells the numeric constant in digits at compile
// time. A default skips the check made on typed values and is parsed straight to 16 bits, so the
// constant must stay within 65535.
constexpr Argument<std::uint16_t> k_listen_port{
    {.name = "port",
     .default_text = k_decimal<external_utils::DEFAULT_PORT>,
     .help = "The port the engine listens on (left out: the default, not the stored port)"}};

constexpr Argument<std::string> k_username = required_option("username");
// Required and yet optional, because the parser may hand on an empty value that stands for "ask on
// the terminal". The terminal is considered before the variable: with a terminal as input,
// QUILLMAR_PASSWORD is not read even when set. Without a terminal and with the variable unset,
// parsing fails and the function is not called.
constexpr Argument<std::optional<std::string>> k_password{
    {.name = "password",
     .required = true,
     .help = "When left out: asked with hidden input on a terminal, else taken from "
             "QUILLMAR_PASSWORD",
     .fallback = {.asked_on_terminal = true, .variable = platform::Variable::quillmar_password}}};

// Certificate and key are both required, so neither path can be changed without naming the other.
constexpr Argument<std::string> k_cert = required_option("cert");
constexpr Argument<std::string> k_key = required_option("key");
constexpr Argument<std::uint64_t> k_seconds = count("seconds");
constexpr Argument<std::uint64_t> k_permits = count("permits");
constexpr Argument<std::uint64_t> k_rate = count("rate");

// status and settings:
constexpr Argument<bool> k_status_as_json =
    flag("json", "Print the status as one JSON object on standard output");
constexpr Argument<bool> k_settings_as_json =
    flag("json", "Print the settings as one JSON object on standard output");
constexpr Argument<bool> k_init =
    flag("init",
         "First write a fresh configuration file from the defaults and the environment where "
         "there is none or it is damaged (kept as a backup); a sound file is never replaced");

// The address chosen with --host and --port; nothing when neither was given.
template <class Parsed>
std::optional<net::Target> chosen_target(const Parsed& given) {
    // Works for any row that lists both arguments; for a row lacking one, value<> fails to
    // compile.
    const auto host = value<k_target_host>(given);
    const auto port = value<k_target_port>(given);
    // One of the two is enough to choose a target. With `--port 9000` alone, host is passed on as
    // nothing and port as 9000.
    if (!host && !port) return std::nullopt;
    return net::chosen_target(host, port);
}

// How the answer is shown: as one JSON line when --json was given.
commands::AnswerForm answer_form(bool json) {
    return json ? commands::AnswerForm::json : commands::AnswerForm::human;
}

// The configuration subcommands print their status text on standard error,
// after the warning if there is one.
using commands::print_status;

// Whatever outcome is not classed as a failure counts as success, so the exit status does not tell
// such outcomes apart.
bool hunt(const Given<>&, Context& c) {
    return !engine_control::is_failure(engine_control::start_engine(c.output));
}

bool home(const Given<>&, Context& c) {
    return !engine_control::is_failure(engine_control::stop_engine(c.output));
}

// A stop that failed leaves the old engine running: nothing is started then,
// since "Engine is running" would pass it off as the restarted one.
bool restart(const Given<>& given, Context& c) { return home(given, c) && hunt(given, c); }

bool help(const Given<>&, Context& c) {
    c.output.err_line(HELP_TEXT);
    return true;
}

// Runs for the word `version`; the --version flag is answered by the parser itself and never
// reaches this function.
bool version(const Given<>&, Context& c) {
    c.output.err_line(VERSION_TEXT);
    return true;
}

// The order of the names in Given is the order in which the row declares its arguments and the
// parser stores their values.
bool console(const Given<k_script_commands, k_script_file, k_keep_going, k_script_json,
                         k_target_host, k_target_port>& given,
             Context& c) {
    const console::ScriptOptions options{
        .commands = value<k_script_commands>(given),
        .file = value<k_script_file>(given),
        .keep_going = value<k_keep_going>(given),
        .json = value<k_script_json>(given),
        .target = chosen_target(given),
    };
    return console::run_console_session(c.output, c.runtime.io(), options);
}

bool generate_new_secret(const Given<k_secret_as_json>& given, Context& c) {
    return commands::generate_secret(c.output, answer_form(value<k_secret_as_json>(given)));
}

// Both values are passed on each time: `setup --port 8080` also sets the host, to DEFAULT_HOST.
bool setup(const Given<k_listen_host, k_listen_port>& given, Context& c) {
    return print_status(
        commands::set_host_and_port(value<k_listen_host>(given), value<k_listen_port>(given)),
        c.output);
}

// The password arrives as nothing when it was left out with a terminal as input; otherwise parsing
// has already supplied it or failed.
bool create_superowner(
    const Given<k_username, k_password, k_answer_as_json, k_target_host, k_target_port>& given,
    Context& c) {
    return commands::create_superowner(value<k_username>(given), value<k_password>(given),
                                       answer_form(value<k_answer_as_json>(given)), c.output,
                                       c.runtime.io(), chosen_target(given));
}

bool tls_paths(const Given<k_cert, k_key>& given, Context& c) {
    return print_status(commands::set_tls_paths(value<k_cert>(given), value<k_key>(given)),
                        c.output);
}

bool expiration_check(const Given<k_seconds>& given, Context& c) {
    return print_status(commands::set_expiration(value<k_seconds>(given)), c.output);
}

bool default_permits(const Given<k_permits>& given, Context& c) {
    return print_status(commands::set_default_permits(value<k_permits>(given)), c.output);
}

bool snapshot_rate(const Given<k_rate>& given, Context& c) {
    return print_status(commands::set_snapshot_rate(value<k_rate>(given)), c.output);
}

// disable-reports and enable-reports read the same arguments.
using ReportsArguments = Given<k_answer_as_json, k_target_host, k_target_port>;

// Not a row function itself: row<> accepts a function taking just the parsed arguments and the
// context, so the two wrappers below fix `enabled`.
bool switch_reports(bool enabled, const ReportsArguments& given, Context& c) {
    return commands::set_reports(enabled, answer_form(value<k_answer_as_json>(given)), c.output,
                                 c.runtime.io(), chosen_target(given));
}

bool disable_reports(const ReportsArguments& given, Context& c) {
    return switch_reports(false, given, c);
}

bool enable_reports(const ReportsArguments& given, Context& c) {
    return switch_reports(true, given, c);
}

// Returns int where the other functions return bool, so its row holds a StatusFunction and the
// number becomes the exit status unchanged. That is how "not running" gets a status of its own,
// apart from plain failure.
int status(const Given<k_status_as_json, k_target_host, k_target_port>& given, Context& c) {
    switch (commands::show_status(value<k_status_as_json>(given), c.output, c.runtime.io(),
                                  chosen_target(given))) {
        case commands::StatusVerdict::sound: return k_success_status;
        case commands::StatusVerdict::not_running: return k_not_running_status;
        // Leaves the switch for the failure status below.
        case commands::StatusVerdict::faulty: break;
    }
    return k_failure_status;
}

bool settings(const Given<k_settings_as_json, k_init>& given, Context& c) {
    // Without --init the left side is false and nothing is written. With it, the file is
    // initialised before anything is shown, and a failure there ends the command without listing
    // the settings.
    if (value<k_init>(given) && !print_status(commands::initialise_configuration(), c.output)) {
        return false;
    }
    return commands::show_settings(value<k_settings_as_json>(given), c.output);
}

// What bounds an exchange with the engine.
constexpr std::array k_request_variables{platform::Variable::quillmar_timeout,
                                         platform::Variable::quillmar_max_answer};

// Built wholly at compile time: a row that writes its own arguments, or a function of another
// shape, does not compile. The order here is the order in which subcommands are declared to the
// parser. Names must be unique, since a lookup stops at the first match.
constexpr std::array k_subcommands{
    row<hunt>({.name = "hunt", .description = "Start the engine"}),
    row<home>({.name = "home", .description = "Stop the engine"}),
    row<restart>({.name = "restart", .description = "Stop the engine and start it again"}),
    row<help>({.name = "help", .description = HELP_TEXT}),
    row<version>({.name = "version", .description = "Show version"}),
    row<console>({.name = "console", .description = "Call console"}),
    row<generate_new_secret>(
        {.name = "generate-new-secret", .description = "Generate new production secret"}),
    row<setup>({.name = "setup", .description = "Set host and port"}),
    row<create_superowner>({.name = "create-superowner",
                            .description = "Create superowner",
                            .footer = k_request_footer,
                            .footer_variables = k_request_variables}),
    row<tls_paths>({.name = "tls-paths", .description = "Set TLS certificate and key"}),
    row<expiration_check>(
        {.name = "expiration-check", .description = "Set expiration check interval"}),
    row<default_permits>({.name = "default-permits", .description = "Set default permits"}),
    row<snapshot_rate>({.name = "snapshot-rate", .description = "Set snapshot rate"}),
    row<disable_reports>({.name = "disable-reports",
                          .description = commands::k_disable_reports_summary,
                          .footer = k_request_footer,
                          .footer_variables = k_request_variables}),
    row<enable_reports>({.name = "enable-reports",
                         .description = commands::k_enable_reports_summary,
                         .footer = k_request_footer,
                         .footer_variables = k_request_variables}),
    row<status>({.name = "status",
                 .description = "Show the engine's process, address, listener and configuration",
                 .footer = k_status_footer}),
    row<settings>(
        {.name = "settings",
         .description = "Show every setting of the configuration file, its unit and its default",
         .footer = k_settings_footer}),
};

}  // namespace

// The span views a constant table that lasts as long as the program, so rows and their names may
// be kept without copying.
std::span<const Subcommand> subcommands() { return k_subcommands; }

// The match is exact and case-sensitive: `Hunt` finds nothing. The result points into the table
// itself, and the parser relies on that when it compares the address with a row from
// subcommands(); a pointer to a copy would break the comparison.
const Subcommand* find_subcommand(std::string_view name) {
    const auto* found = std::find_if(k_subcommands.begin(), k_subcommands.end(),
                                     [&](const Subcommand& row) { return row.name == name; });
    // An unknown name gives null, which callers must check before use.
    return found == k_subcommands.end() ? nullptr : &*found;
}

}  // namespace quillmar::cli
