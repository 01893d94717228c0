// SPDX-License-Identifier: Apache-2.0
// quillmar(1): the subcommands, their arguments, the console's commands, the
// environment variables and the files come from the tables the program itself
// runs on; the rest is written here.

#include <string>

#include "cli/documented_facts.hpp"
#include "cli/parse_command_line.hpp"
#include "cli/run_command.hpp"
#include "cli/texts.hpp"
#include "console/command_table.hpp"
#include "reference_text.hpp"
#include "tables_text.hpp"

namespace quillmar::docs {

namespace {

constexpr std::string_view k_header =
    R"(.\" Made from quillmar's command-line grammar at build time; do not edit.
.TH QUILLMAR 1 "" "quillmar @VERSION@" "User Commands"
.nh
.SH NAME
quillmar \- @ABOUT@
.SH SYNOPSIS
.B quillmar
.I subcommand
.RI [ arguments ]
.br
.B quillmar
.RB [ \-h | \-\-help | \-V | \-\-version ]
.SH DESCRIPTION
.B quillmar
is the command\-line front end of the quillmar database engine.
It starts and stops the engine process
.RB ( quillmar_bin ),
edits the engine's integrity\-checked configuration file,
sends the engine one\-off administrative requests,
and opens an interactive console that forwards typed commands to the engine
and prints its answers.
.PP
Each run carries out one subcommand.
The engine's answers and most messages go to standard error.
With
.BR \-\-json ,
the answer goes to standard output as one line of JSON instead, and nothing
else goes there;
.B status
writes its report on standard output.
Every subcommand also accepts
.BR \-h " (" \-\-help )
and
.BR \-V " (" \-\-version ).
.SH SUBCOMMANDS
)";

constexpr std::string_view k_console_intro = R"(.SH CONSOLE
.B quillmar console
starts the engine when it is not running, then reads one command per line at
the prompt
.RB \(lq "@PROMPT@" \(rq.
The first word names the command and must match exactly; the rest of the line
is sent to the engine as it stands.
Commands that need credentials ask for a user name and a hidden password.
.B exit
or the end of the input ends the console; the engine keeps running.
The commands are:
.PP
)";

constexpr std::string_view k_exit_status_intro = ".SH EXIT STATUS\n";

// Status, then what it means.
constexpr std::pair<int, std::string_view> k_exit_statuses[] = {
    {cli::k_success_status, "The subcommand succeeded."},
    {cli::k_failure_status, "The subcommand ran and reported a failure; its message says which."},
    {cli::k_usage_status, "The command line was malformed, or no subcommand was given."},
    {cli::k_not_running_status, "status only: no engine process of this user runs."},
};

constexpr std::string_view k_environment_intro = ".SH ENVIRONMENT\n";

// After the variables quillmar reads.
constexpr std::string_view k_engine_environment = R"(.PP
The engine that quillmar starts inherits its environment, less the variables that may
hold a secret of the front end (@SECRETS@);
.BR quillmar_bin (1)
lists the variables it reads.
)";

constexpr std::string_view k_files_intro = ".SH FILES\n";

constexpr std::string_view k_rest = R"(.SH SECURITY
Before a request is sent over a connection that stays on this machine, quillmar
asks the system who owns the socket that accepted the connection; unless it is
the caller's own user or root (LocalSystem on Windows) nothing is sent, and one
line on standard error names the address and the listener's user.
Whether the connection stays on this machine is told from the connected socket,
not from the host as written: its peer is a loopback address or the socket's
own address, so 0.0.0.0, ::, 0 and every other spelling of this machine are
checked too.
Requests to another machine are not checked and travel in clear text,
passwords included.
.SH EXAMPLES
Start the engine, then make it listen on this machine only, at another port:
.PP
.RS
.nf
quillmar hunt
quillmar setup \-\-host 127.0.0.1 \-\-port 21300
.fi
.RE
.PP
Create the superowner without putting the password on the command line:
.PP
.RS
.nf
read \-rs QUILLMAR_PASSWORD && export QUILLMAR_PASSWORD
quillmar create\-superowner \-\-username root
.fi
.RE
.PP
Open the console, then stop the engine:
.PP
.RS
.nf
quillmar console
quillmar home
.fi
.RE
.SH SEE ALSO
.BR quillmar_bin (1)
)";

std::string replaced(std::string_view text, std::string_view name, std::string_view value) {
    std::string out(text);
    out.replace(out.find(name), name.size(), value);
    return out;
}

// How an argument is written in the synopsis, in font escapes:
// "[--host host]" for an optional option, "seconds" for a positional,
// "[--json]" for a flag, "[--command command]..." for a repeated option.
std::string usage(const cli::ArgumentDeclaration& argument) {
    const std::string name = roff(argument.name);
    const std::string value = roff(argument.shown_value_name());
    std::string written = "\\fI" + name + "\\fR";
    if (argument.is_option()) {
        written = "\\fB\\-\\-" + name + "\\fR";
        if (argument.takes_value()) written += " \\fI" + value + "\\fR";
    }
    if (argument.must_be_given()) return written;
    return "[" + written + "]" + (argument.form == cli::Form::repeated_option ? "..." : "");
}

std::string argument_entry(const cli::ArgumentDeclaration& argument) {
    std::string entry = ".I " + roff(argument.name) + "\n";
    if (argument.is_option()) {
        entry = argument.takes_value() ? ".BI \\-\\-" + roff(argument.name) + " \" " +
                                             roff(argument.shown_value_name()) + "\"\n"
                                       : ".B \\-\\-" + roff(argument.name) + "\n";
    }
    std::string text(value_rule(argument.type));
    if (argument.default_text) {
        if (!text.empty()) text += " ";
        text += "Default: " + std::string(*argument.default_text) + ".";
    }
    if (!argument.help.empty()) {
        if (!text.empty()) text += " ";
        text += std::string(argument.help) + ".";
    }
    if (text.empty()) text = argument.must_be_given() ? "Required." : "";
    return ".TP\n" + entry + (text.empty() ? "" : roff(text) + "\n");
}

std::string subcommand_entry(const cli::Subcommand& row) {
    std::string entry = ".TP\n.B " + roff(row.name);
    for (const auto& argument : row.arguments)
        entry += " " + usage(argument);
    entry += "\n" + roff(summary(row)) + "\n";
    if (summary(row) != row.description) {
        entry += ".RS\n.PP\n.nf\n" + roff(row.description) + "\n.fi\n.RE\n";
    }
    if (!row.arguments.empty()) {
        entry += ".RS\n";
        for (const auto& argument : row.arguments)
            entry += argument_entry(argument);
        entry += ".RE\n";
    }
    return entry;
}

std::string console_commands() {
    std::string list;
    const auto commands = console::command_table();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        list += (i + 1 < commands.size() ? ".BR " : ".B ") + roff(commands[i].grammar.word);
        list += i + 1 < commands.size() ? " ,\n" : "\n";
    }
    return list;
}

}  // namespace

std::string man_page() {
    std::string page = replaced(replaced(k_header, "@VERSION@", cli::k_application_version),
                                "@ABOUT@", roff(cli::k_application_about));
    for (const auto& row : cli::subcommands())
        page += subcommand_entry(row);
    page += k_console_intro;
    page += console_commands();
    page += k_exit_status_intro;
    for (const auto& [status, meaning] : k_exit_statuses)
        page += ".TP\n.B " + std::to_string(status) + "\n" + std::string(meaning) + "\n";
    page += k_environment_intro;
    page += man_environment(platform::UsedBy::front_end);
    page += k_engine_environment;
    page += k_files_intro;
    page += man_files(platform::UsedBy::front_end);
    page += k_rest;
    return cli::with_facts(page);
}

}  // namespace quillmar::docs
