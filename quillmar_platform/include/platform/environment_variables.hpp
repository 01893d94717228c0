// SPDX-License-Identifier: Apache-2.0
#pragma once

// The environment variables quillmar and quillmar_bin read, one row each.
// A name is written here alone: the code reads a variable by its entry
// (`environment_variable` takes a `Variable`, not a name), and the manual
// pages, the README's list and the --help footers describe it from its row.
// The texts are plain, with a word to show as code in backquotes and a fact
// that another layer defines as @NAME@, which the docs fill in.

#include <array>
#include <cstddef>
#include <string_view>

namespace quillmar::platform {

// In the order of k_variables; the last one is named by the check at the end.
enum class Variable {
    // The enumerators carry no explicit values, so they count up from 0: home is 0, path is 1, and
    // quillmar_listen_all is 22. That number is the subscript of the variable's row in
    // k_variables. Moving, inserting or removing an entry here therefore needs the same change at
    // the same place in the table; otherwise the assertions at the end stop the build.
    home,
    path,
    term,
    // By the texts of the rows this one outranks clicolor_force: with NO_COLOR=1 and
    // CLICOLOR_FORCE=1 no colour is used. Set but empty, it does not count, and the choice falls
    // to the variables and the terminal as if it were absent.
    no_color,
    clicolor_force,
    quillmar_log,
    // Set and empty is a choice of its own here (no pager), while unset passes the choice on to
    // `pager`. A reader must keep the two apart, which the optional returned by
    // `environment_variable` allows: an empty text is not the same as nothing. The user name
    // variables below differ, as their rows let only a value that is not empty replace the line
    // read.
    quillmar_pager,
    pager,
    quillmar_password,
    quillmar_superowner,
    quillmar_username,
    quillmar_credentials,
    quillmar_timeout,
    quillmar_max_answer,
    // From here to quillmar_permits the seven rows stand together and share k_fresh_file_details,
    // which says "each of these". A variable with other details placed among them would split the
    // run, and the shared text would no longer be said once for all seven.
    quillmar_port,
    quillmar_snapshot_rate,
    quillmar_expiration_rate,
    quillmar_tls_cert,
    quillmar_tls_key,
    quillmar_workers,
    // Its default depends on another entry: unset, the permits are worked out per worker, so a
    // change to quillmar_workers alone can change them too.
    quillmar_permits,
    quillmar_prod_secret,
    // Being last, this entry's value plus one, 23, is the number of rows the size assertion
    // expects. An entry added after it must take its place in that assertion, or the new row makes
    // 24 against 23 and the build fails.
    quillmar_listen_all,
};

// Which of the two programs reads a variable or uses a file.
enum class UsedBy { front_end, engine, both };

// An aggregate filled with designated initializers, which C++ accepts only in the order the
// members are declared, so reordering the members means reordering every row. The texts are views
// that own nothing: they must refer to storage that lasts as long as the program, as the string
// literals in the table do.
struct VariableRow {
    // Repeats what the row's position already says, so that the order assertion has something to
    // compare the position with.
    Variable variable;
    // The spelling used in the environment itself, and what `variable_name` hands out. The
    // enumerators are lower case, so neither can stand in for the other.
    std::string_view name;
    UsedBy used_by;
    std::string_view summary;    // what it does, in one line without a full stop
    // The empty default lets a row leave this out, as TERM and CLICOLOR_FORCE do, without a
    // missing-member warning or a special marker.
    std::string_view details{};  // what the manual pages add, in sentences; may be empty
    // Wording for people, not a value to parse: besides "0" it holds phrases such as "no limit"
    // and "the next line", and placeholders still to be filled in. Changing it changes the
    // description alone, so it has to be kept in step with the code that applies the default.
    std::string_view unset{};    // what holds while it is unset; empty: nothing to say
};

// Said once of the variables that a configuration file made afresh takes:
// rows next to each other with the same details share them.
inline constexpr std::string_view k_fresh_file_details =
    "Each of these is read only when a configuration file is made afresh: by `settings "
    "--init`, by `expiration-check` or `snapshot-rate` in place of a missing or unreadable "
    "file, and by quillmar_bin when there is none; `settings` shows them as the defaults. A "
    "number that cannot be read counts as unset, and an existing file's value always wins.";

// The element type and the length are deduced from the rows, which is why each one spells out
// VariableRow: a bare braced list would give the deduction no type. The length is thus the real
// number of rows, never padded with empty ones, and the size assertion can rely on it. As an
// inline constant the table is one object for the whole program.
inline constexpr std::array k_variables{
    VariableRow{.variable = Variable::home,
                .name = "HOME",
                .used_by = UsedBy::both,
                .summary = "The home folder, which holds `.quillmar/`",
                .details = "On Windows the profile folder is used instead.",
                .unset = "the home folder of the user's entry in the password database"},
    VariableRow{.variable = Variable::path,
                .name = "PATH",
                .used_by = UsedBy::front_end,
                .summary = "Where `hunt`, `restart` and the console find `quillmar_bin`",
                .details = "On Windows this program's own folder and the system folders come "
                           "first, and the current folder is never searched.",
                .unset = "`/bin:/usr/bin`"},
    VariableRow{.variable = Variable::term,
                .name = "TERM",
                .used_by = UsedBy::front_end,
                .summary = "No colour is used when it is `dumb`"},
    VariableRow{.variable = Variable::no_color,
                .name = "NO_COLOR",
                .used_by = UsedBy::front_end,
                .summary = "When set and not empty, no colour is used",
                .details = "Otherwise colour is used when standard output is a terminal and "
                           "`TERM` is not `dumb`."},
    VariableRow{.variable = Variable::clicolor_force,
                .name = "CLICOLOR_FORCE",
                .used_by = UsedBy::front_end,
                .summary = "When set, not empty and not `0`, colour is used even when standard "
                           "output is not a terminal, unless `NO_COLOR` is set"},
    VariableRow{.variable = Variable::quillmar_log,
                .name = "QUILLMAR_LOG",
                .used_by = UsedBy::front_end,
                .summary = "Set to `error` to see on standard error why a configuration file "
                           "could not be read or written"},
    VariableRow{.variable = Variable::quillmar_pager,
                .name = "QUILLMAR_PAGER",
                .used_by = UsedBy::front_end,
                .summary = "The pager for output taller than the terminal's window; set and "
                           "empty, no pager is used",
                .details = "Pipes, files and `--json` never go through a pager.",
                .unset = "`PAGER`"},
    VariableRow{.variable = Variable::pager,
                .name = "PAGER",
                .used_by = UsedBy::front_end,
                .summary = "The pager when `QUILLMAR_PAGER` is unset",
                .unset = "`less -FRX`, when present"},
    VariableRow{.variable = Variable::quillmar_password,
                .name = "QUILLMAR_PASSWORD",
                .used_by = UsedBy::front_end,
                .summary = "The password of `create-superowner` without `--password`, and of a "
                           "console's commands without a terminal",
                .details = "So the password shows neither in the list of processes nor in the "
                           "shell's history. The engine that quillmar starts does not get it."},
    VariableRow{.variable = Variable::quillmar_superowner,
                .name = "QUILLMAR_SUPEROWNER",
                .used_by = UsedBy::front_end,
                .summary = "The superowner's user name for a console's commands without a "
                           "terminal",
                .details = "Set and not empty, no line is read for the name.",
                .unset = "the next line"},
    VariableRow{.variable = Variable::quillmar_username,
                .name = "QUILLMAR_USERNAME",
                .used_by = UsedBy::front_end,
                .summary = "The owner's user name for `get-structure-available` in a console "
                           "without a terminal",
                .details = "Set and not empty, no line is read for the name.",
                .unset = "the next line"},
    VariableRow{.variable = Variable::quillmar_credentials,
                .name = "QUILLMAR_CREDENTIALS",
                .used_by = UsedBy::front_end,
                .summary = "The credentials file a console without a terminal takes passwords "
                           "from",
                .unset = "`@CREDENTIALS_FILE@`"},
    VariableRow{.variable = Variable::quillmar_timeout,
                .name = "QUILLMAR_TIMEOUT",
                .used_by = UsedBy::front_end,
                .summary = "Seconds that connecting to the engine and the whole exchange of "
                           "one request may take",
                .details = "Past them the connection is closed and the request fails with one "
                           "line on standard error. A value that is not a whole number above 0 "
                           "counts as unset.",
                .unset = "no limit"},
    VariableRow{.variable = Variable::quillmar_max_answer,
                .name = "QUILLMAR_MAX_ANSWER",
                .used_by = UsedBy::front_end,
                .summary = "Bytes an answer of the engine may hold before its line feed",
                .details = "A longer one is not read further: the connection is closed and "
                           "the request fails with one line on standard error.",
                .unset = "@MAX_ANSWER@ (@MAX_ANSWER_MIB@ MiB)"},
    VariableRow{.variable = Variable::quillmar_port,
                .name = "QUILLMAR_PORT",
                .used_by = UsedBy::both,
                .summary = "The port of a configuration file made afresh",
                .details = k_fresh_file_details,
                .unset = "@DEFAULT_PORT@"},
    VariableRow{.variable = Variable::quillmar_snapshot_rate,
                .name = "QUILLMAR_SNAPSHOT_RATE",
                .used_by = UsedBy::both,
                .summary = "The snapshot rate of a configuration file made afresh",
                .details = k_fresh_file_details,
                .unset = "0"},
    VariableRow{.variable = Variable::quillmar_expiration_rate,
                .name = "QUILLMAR_EXPIRATION_RATE",
                .used_by = UsedBy::both,
                .summary = "The expiration check interval, in seconds, of a configuration file "
                           "made afresh",
                .details = k_fresh_file_details,
                .unset = "@DEFAULT_EXPIRATION@"},
    VariableRow{.variable = Variable::quillmar_tls_cert,
                .name = "QUILLMAR_TLS_CERT",
                .used_by = UsedBy::both,
                .summary = "The TLS certificate's path in a configuration file made afresh",
                .details = k_fresh_file_details,
                .unset = "`@TLS_CERT_FILE@`"},
    VariableRow{.variable = Variable::quillmar_tls_key,
                .name = "QUILLMAR_TLS_KEY",
                .used_by = UsedBy::both,
                .summary = "The TLS key's path in a configuration file made afresh",
                .details = k_fresh_file_details,
                .unset = "`@TLS_KEY_FILE@`"},
    VariableRow{.variable = Variable::quillmar_workers,
                .name = "QUILLMAR_WORKERS",
                .used_by = UsedBy::both,
                .summary = "The worker count: the reference engine's threads, and the permits "
                           "of a configuration file made afresh",
                .details = k_fresh_file_details,
                .unset = "@WORKERS_PER_CPU@ per logical processor"},
    VariableRow{.variable = Variable::quillmar_permits,
                .name = "QUILLMAR_PERMITS",
                .used_by = UsedBy::both,
                .summary = "The permits a configuration file made afresh shares out",
                .details = k_fresh_file_details,
                .unset = "@PERMITS_PER_WORKER@ per worker"},
    VariableRow{.variable = Variable::quillmar_prod_secret,
                .name = "QUILLMAR_PROD_SECRET",
                .used_by = UsedBy::engine,
                .summary = "After the console's `set-prod-secret`, the engine starts only when "
                           "this variable holds that secret",
                .details = "quillmar does not read it: the engine it starts inherits it."},
    VariableRow{.variable = Variable::quillmar_listen_all,
                .name = "QUILLMAR_LISTEN_ALL",
                .used_by = UsedBy::engine,
                .summary = "Set to `1`, the default host `@DEFAULT_HOST@` means every "
                           "interface, not this machine's loopback addresses alone",
                .details = "The engine's start then adds a line to its log saying where it "
                           "listens.",
                .unset = "loopback alone"},
};

// Finds a row by position, without a search or a comparison of names: Variable::term is 2, so the
// third row, TERM, is returned. The argument must be one of the named enumerators, since the
// subscript is not checked at run time. The reference is to the constant table and stays valid for
// the whole program.
constexpr const VariableRow& variable_row(Variable variable) {
    // A scoped enumeration does not convert to an integer by itself, hence the cast.
    return k_variables[static_cast<std::size_t>(variable)];
}

// The view covers a whole string literal, so a null character follows its last byte and data() can
// go to a system call that wants a C string. That holds only while the names in the table are
// literals.
constexpr std::string_view variable_name(Variable variable) { return variable_row(variable).name; }

// A row stands at its variable's place, and every variable has one.
static_assert(k_variables.size() == static_cast<std::size_t>(Variable::quillmar_listen_all) + 1);
// The size assertion alone would accept two rows that had changed places; this one compares each
// row with its position while compiling. Were PATH and TERM swapped, position 1 would hold term,
// which is 2, and the build would fail instead of `variable_row` returning the wrong variable. A
// row entered twice fails too, as one value cannot equal two positions.
static_assert([] {
    for (std::size_t i = 0; i < k_variables.size(); ++i) {
        if (static_cast<std::size_t>(k_variables[i].variable) != i) return false;
    }
    // Reached only when every row matched its position. The lambda is called on the spot, and its
    // result is the condition of the assertion.
    return true;
}());

}  // namespace quillmar::platform
