// SPDX-License-Identifier: Apache-2.0
// The manual pages and completion scripts as they are installed: the pages
// render without a warning and name every subcommand and option, and bash's
// completion function offers what the grammar accepts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/subcommands.hpp"
#include "file_bytes.hpp"
#include "platform/environment_variables.hpp"
#include "process_runner.hpp"
#include "quillmar_external_utils/kept_files.hpp"
#include "tables_text.hpp"

namespace quillmar::testing {
namespace {

// Runs the real tools over the built documentation and compares the result with the program's own
// tables. Bash sources the completion script, groff and man render the pages, and the README is
// read as it stands. The subcommands, variables and kept files to look for come from the tables
// the program is built from, so a row added there without its documentation fails here. The
// completion lists are the exception: they are written out by hand and need updating when an
// option changes.
const std::string k_docs = QUILLMAR_DOCS_DIR;
// A fixed search path and locale keep the tools' output independent of the machine's settings.
// Tests that need a wide page add MANWIDTH to a copy.
const RunOptions k_plain_environment{
    .environment = {{"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}}, .input = {}};

// What `_quillmar` leaves in COMPREPLY for the words of a command line, the
// last being the word under the cursor.
std::string completed(const std::vector<std::string>& words) {
    // With `bash -c`, the first argument after the command text becomes `$0` and the rest become
    // `$@`. So the script's path is `$0` and the words fill COMP_WORDS; for `quillmar se` there
    // are two, and COMP_CWORD is 1. COMPREPLY is joined with spaces, so the order of the offers is
    // compared too.
    std::vector<std::string> arguments = {
        "-c",
        "source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _quillmar; "
        "printf '%s' \"${COMPREPLY[*]}\"",
        k_docs + "/quillmar.bash"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const RunResult run = run_program("/bin/bash", arguments, k_plain_environment);
    // Complaints from bash fail the test here, but the output is still returned so that the
    // caller's comparison is reported as well.
    EXPECT_EQ(run.err, "");
    return run.out;
}

TEST(Docs, BashCompletesSubcommandsAndTheirOptions) {
    struct Case {
        std::vector<std::string> words;
        std::string offered;
    };
    // An option already given is not offered again, as `--host` after `setup --host db1`, but
    // console's `--command` stays on offer after one use. Directly after an option that takes a
    // value, such as `--port`, nothing is offered. An empty word or a single dash also brings the
    // short forms `-h` and `-V`; two dashes bring long forms only.
    const Case cases[] = {
        {{"quillmar", "se"}, "setup settings"},
        {{"quillmar", "settings", "--"}, "--json --init --help --version"},
        {{"quillmar", "st"}, "status"},
        {{"quillmar", "e"}, "expiration-check enable-reports"},
        {{"quillmar", "-"}, "-h --help -V --version"},
        {{"quillmar", "setup", ""}, "--host --port -h --help -V --version"},
        {{"quillmar", "setup", "--host", "db1", "--"}, "--port --help --version"},
        {{"quillmar", "create-superowner", "--p"}, "--password --port"},
        {{"quillmar", "setup", "--port", ""}, ""},
        {{"quillmar", "tls-paths", "--cert", "/etc/x", "--key", "k", "--"}, "--help --version"},
        {{"quillmar", "snapshot-rate", ""}, "-h --help -V --version"},
        {{"quillmar", "hunt", "--h"}, "--help"},
        {{"quillmar", "console", "--command", "x", "--"},
         "--file --keep-going --json --host --port --command --help --version"},
        {{"quillmar", "console", "--json", "--file", ""}, ""},
        {{"quillmar", "enable-reports", "--json", "--"}, "--host --port --help --version"},
        {{"quillmar", "re"}, "restart"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(completed(c.words), c.offered) << ::testing::PrintToString(c.words);
}

// The README's lists are not made at build time: they must hold the tables'
// rows as the docs show them.
TEST(Docs, TheReadmeListsEveryVariableAndFileOfTheTables) {
    const std::string readme = read_file_bytes(QUILLMAR_README);
    // Each list is searched for as one block, so a difference in order, wording or spacing fails
    // just as a missing row does.
    for (const std::string& list : {docs::readme_variables(), docs::readme_files()}) {
        EXPECT_NE(readme.find(list), std::string::npos) << "README.md should list:\n" << list;
    }
}

// Each page shows the variables and files of its program, and those alone.
TEST(Docs, EachManualPageNamesTheVariablesAndFilesOfItsProgram) {
    using platform::UsedBy;
    // Both pages are rendered once up front, since every row below is looked up in both.
    std::map<UsedBy, std::string> shown;
    for (const auto& [program, page] : {std::pair{UsedBy::front_end, "quillmar.1.gz"},
                                        std::pair{UsedBy::engine, "quillmar_bin.1.gz"}}) {
        RunOptions wide = k_plain_environment;
        // A wide page keeps a long entry from being wrapped, which would defeat the search for it
        // on one line.
        wide.environment["MANWIDTH"] = "200";
        shown[program] = run_program("/usr/bin/man", {"-l", k_docs + "/" + page}, wide).out;
    }
    // An entry's title starts a line after seven spaces of indent and is followed by a line end or
    // a space. Mentions in running text and longer names that begin the same way therefore do not
    // count.
    const auto expect_named = [&](UsedBy used_by, const std::string& title) {
        for (const UsedBy program : {UsedBy::front_end, UsedBy::engine}) {
            // A short name shares its line with the text.
            const bool named =
                shown[program].find("\n       " + title + "\n") != std::string::npos ||
                shown[program].find("\n       " + title + " ") != std::string::npos;
            // Checks absence as well as presence: a front_end row must be found in quillmar(1) and
            // must not be found in quillmar_bin(1), while a row for both must be in each.
            EXPECT_EQ(named, used_by == UsedBy::both || used_by == program)
                << title << (program == UsedBy::engine ? " in quillmar_bin(1)" : " in quillmar(1)");
        }
    };
    for (const auto& row : platform::k_variables)
        expect_named(row.used_by, std::string(row.name));
    for (const auto& row : external_utils::k_kept_files)
        expect_named(row.used_by, "~/" + std::string(row.relative));
}

TEST(Docs, ManualPagesRenderWithoutWarnings) {
    for (const std::string page : {"quillmar.1", "quillmar_bin.1"}) {
        // `-ww` turns on all of groff's warnings and `-z` drops the formatted page, so standard
        // error holds nothing but complaints.
        const RunResult check = run_program(
            "/usr/bin/groff", {"-ww", "-z", "-man", k_docs + "/" + page}, k_plain_environment);
        EXPECT_EQ(check.exit_status, 0) << page;
        EXPECT_EQ(check.err, "") << page;
    }

    RunOptions wide = k_plain_environment;
    wide.environment["MANWIDTH"] = "200";
    const RunResult shown = run_program("/usr/bin/man", {"-l", k_docs + "/quillmar.1.gz"}, wide);
    EXPECT_EQ(shown.exit_status, 0);
    // Rebuilds the usage line of each subcommand from its table row, in the form the page should
    // show.
    for (const auto& row : cli::subcommands()) {
        std::string usage(row.name);
        for (const auto& argument : row.arguments) {
            std::string word(argument.name);
            if (argument.is_option()) word = "--" + word;
            if (argument.is_option() && argument.takes_value())
                word += " " + std::string(argument.shown_value_name());
            // The order of these steps shapes the result: the value name joins first, so the
            // brackets enclose it, and the dots come last, outside them. An optional, repeatable
            // option `x` with value name `V` becomes `[--x V]...`.
            if (!argument.must_be_given()) word = "[" + word + "]";
            if (argument.form == cli::Form::repeated_option) word += "...";
            usage += " " + word;
        }
        // A short entry shares its line with the description.
        const bool listed = shown.out.find("\n       " + usage + "\n") != std::string::npos ||
                            shown.out.find("\n       " + usage + "   ") != std::string::npos;
        // Three spaces are required before a description on the same line. With one, a page
        // listing further arguments after this usage would pass as well.
        EXPECT_TRUE(listed) << usage;
    }
}

}  // namespace
}  // namespace quillmar::testing
