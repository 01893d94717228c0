// SPDX-License-Identifier: Apache-2.0
// quillmar(1): the subcommands, their arguments and the console's commands
// come from the tables the program itself runs on; the rest is written here.

#include <string>

#include "cli/parse_command_line.hpp"
#include "cli/run_command.hpp"
#include "cli/texts.hpp"
#include "console/command_table.hpp"
#include "console/history.hpp"
#include "console/run_console.hpp"
#include "engine_control/engine_control.hpp"
#include "net/exchange_limits.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "reference_text.hpp"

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

constexpr std::string_view k_rest = R"(.SH ENVIRONMENT
.TP
.B HOME
The home folder, which holds
.IR .quillmar/ .
When it is unset, the home folder of the user's entry in the password
database is used.
.TP
.B NO_COLOR
When set and not empty, no colour is used.
Otherwise colour is used when standard output is a terminal and
.B TERM
is not
.BR dumb .
.TP
.B CLICOLOR_FORCE
When set, not empty and not
.BR 0 ,
colour is used even when standard output is not a terminal, unless
.B NO_COLOR
is set.
.TP
.B QUILLMAR_LOG
Set to
.B error
to see on standard error why a configuration file could not be read or
written.
.TP
.B QUILLMAR_PASSWORD
The password that
.B create\-superowner
uses when
.B \-\-password
is not given, so that the password shows neither in the list of processes nor
in the shell's history.
The engine that quillmar starts does not get it.
.TP
.B QUILLMAR_PROD_SECRET
Not read by quillmar: the engine it starts inherits the environment (less
.BR QUILLMAR_PASSWORD ),
and an engine that has a production secret set starts only when this variable
holds it.
.TP
.B QUILLMAR_TIMEOUT
Seconds that connecting to the engine and the whole exchange of one request
may take; then the connection is closed and the request fails with one line
on standard error.
Unset (or not a whole number above 0): no limit.
.TP
.B QUILLMAR_MAX_ANSWER
Bytes an answer of the engine may hold before its line feed; a longer one is
not read further, the connection is closed and the request fails with one line
on standard error.
Default: @MAX_ANSWER@ (@MAX_ANSWER_MIB@ MiB).
.TP
.B QUILLMAR_PAGER
The pager, run by
.BR "sh \-c" ,
for an answer or the console's help that is taller than the window when
standard output and standard error are both a terminal.
Set to nothing, no pager is used.
Unset:
.BR PAGER ,
else
.B less \-FRX
when
.B less
is found on
.BR PATH ,
else none.
.TP
.B PAGER
The pager when
.B QUILLMAR_PAGER
is unset; set to nothing, no pager is used.
.TP
.BR QUILLMAR_PORT ", " QUILLMAR_SNAPSHOT_RATE ", " QUILLMAR_EXPIRATION_RATE
.TQ
.BR QUILLMAR_TLS_CERT ", " QUILLMAR_TLS_KEY ", " QUILLMAR_WORKERS ", " QUILLMAR_PERMITS
Read only when a configuration file is made afresh (by
.B expiration\-check
or
.B snapshot\-rate
when the file is missing or unreadable): the port, snapshot rate, expiration
check interval, TLS certificate and key paths, worker count and permit count
to put in it.
An existing file's values always win.
.SH FILES
.TP
.I ~/.quillmar/settings/config.qlmr
The engine's configuration: the SHA3\-256 digest of the body in hex, the body
as compact JSON, and blanks up to a multiple of @BLOCK_SIZE@ bytes.
Changed by
.BR setup ", " tls\-paths ", " default\-permits ", " expiration\-check
and
.BR snapshot\-rate ;
read before every request for the engine's host and port.
A damaged file is never overwritten without a copy kept beside it.
.TP
.I ~/.quillmar/console_history
The console's history of lines on a terminal (at most @HISTORY_LIMIT@ lines).
Lines that hold a password or a secret are never kept.
.TP
.I ~/.quillmar/engine/engine.log
Where the engine writes why a start failed.
After
.RB \(lq "@NOT_STARTED@" \(rq,
quillmar shows the lines the engine added to it during that start.
.TP
.IR ~/.quillmar/tls.crt ", " ~/.quillmar/tls.key
The default paths of the engine's TLS certificate and key.
.SH SECURITY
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

// Text for the man macros: backslashes and hyphens escaped, and a line that
// would start with a control character made plain.
std::string roff(std::string_view text) {
    std::string out;
    bool line_start = true;
    for (const char c : text) {
        if (line_start && (c == '.' || c == '\'')) out += "\\&";
        line_start = c == '\n';
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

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
    page += k_rest;
    // Facts the program defines, where the text names them.
    const std::pair<std::string_view, std::string> facts[] = {
        {"@PROMPT@", std::string(console::k_console_prompt)},
        {"@NOT_STARTED@", std::string(engine_control::k_has_not_started_text)},
        {"@MAX_ANSWER@", std::to_string(net::k_default_max_answer)},
        {"@MAX_ANSWER_MIB@", std::to_string(net::k_default_max_answer >> 20)},
        {"@BLOCK_SIZE@", std::to_string(external_utils::BLOCK_SIZE)},
        {"@HISTORY_LIMIT@", std::to_string(console::k_history_limit)},
    };
    for (const auto& [name, value] : facts)
        page = replaced(page, name, value);
    return page;
}

}  // namespace quillmar::docs
