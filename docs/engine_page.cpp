// SPDX-License-Identifier: Apache-2.0
// quillmar_bin(1): the engine takes no arguments, so its page is written here
// but for the environment variables and the files, which come from the
// tables the programs run on.

#include <string>

#include "cli/documented_facts.hpp"
#include "cli/texts.hpp"
#include "reference_text.hpp"
#include "tables_text.hpp"

namespace quillmar::docs {

namespace {

constexpr std::string_view k_header =
    R"(.\" Made from quillmar's tables of variables and files at build time; do not edit.
.TH QUILLMAR_BIN 1 "" "quillmar @VERSION@" "User Commands"
.nh
.SH NAME
quillmar_bin \- reference engine for the quillmar console
.SH SYNOPSIS
.B quillmar_bin
.SH DESCRIPTION
.B quillmar_bin
is a small stand\-in for the quillmar database engine, for trying the
.BR quillmar (1)
console, for demonstrations and for tests.
It is not a production database: it keeps owners, stores, keyspaces and
settings, answers every console command, and reaches no other node.
.PP
It is normally started by
.B quillmar hunt
or
.BR "quillmar console" ,
which look for it on
.BR PATH ,
and stopped by
.BR "quillmar home" .
Run by hand, it says on standard output where it listens, and on standard
error why it cannot start.
.PP
It listens where the configuration file says, and answers one request line per
connection (at most 1 MiB); a client that sends nothing is let go after 10
seconds.
Commands sent without credentials
.RB ( create\-superowner ", " setup ", " tls\-paths ", " enable\-reports ,
.BR disable\-reports ", " whitelist\-peers )
are accepted only from this machine.
Passwords and the production secret are stored only as Argon2id hashes.
.SH ENVIRONMENT
)";

constexpr std::string_view k_files_intro = ".SH FILES\n";

constexpr std::string_view k_rest = R"(.SH EXIT STATUS
.B 1
when the engine cannot start; it runs until it is stopped otherwise.
.SH SEE ALSO
.BR quillmar (1)
)";

}  // namespace

std::string engine_man_page() {
    std::string page(k_header);
    page.replace(page.find("@VERSION@"), std::string_view("@VERSION@").size(),
                 cli::k_application_version);
    page += man_environment(platform::UsedBy::engine);
    page += k_files_intro;
    page += man_files(platform::UsedBy::engine);
    page += k_rest;
    return cli::with_facts(page);
}

}  // namespace quillmar::docs
