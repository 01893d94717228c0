// SPDX-License-Identifier: Apache-2.0
#include "console/run_console.hpp"

#include "console/banner.hpp"
#include "console/command_table.hpp"
#include "console_commands.hpp"
#include "net/request.hpp"
#include "text/unicode.hpp"

namespace quillmar::console {

// Returns true after end of input or an outcome of `end`, false after a failed prompt flush, a
// failed read or `end_after_failure`. A command that merely failed does not affect the result.
bool run_console(term::Output& output, term::LineReader& lines, ConsoleServices& services,
                 std::span<const unsigned char> logo, TerminalSession* terminal) {
    write_banner(output, logo);
    services.start_engine();
    output.err_line(k_console_greeting, term::bright_yellow);

    for (;;) {
        std::expected<std::string, term::LineFailure> line;
        // A reader that draws its own prompt gets the text and style handed over. Otherwise the
        // prompt goes through the output and must be flushed before the read blocks, or the user
        // could be left waiting without seeing it.
        if (lines.draws_prompt()) {
            line = lines.read_prompted({k_console_prompt, term::bright_yellow, true});
        } else {
            output.out_text(k_console_prompt, term::bright_yellow);
            if (!output.flush_out()) {
                output.err_line(std::string(k_error_prefix) +
                                std::string(term::k_flush_failed_text));
                return false;
            }
            line = lines.read_line();
        }
        if (!line) {
            // End of input ends the console like `exit`; a line that is not
            // UTF-8 is reported and skipped, one given up with Ctrl-C skipped.
            if (line.error() == term::LineFailure::end_of_input) return true;
            if (line.error() == term::LineFailure::interrupted) continue;
            output.err_line(term::failure_text(line.error()));
            // Only a failed read ends the console at this point; other failures concern a single
            // line, and the next one can still be read.
            if (line.error() == term::LineFailure::read_failed) return false;
            continue;
        }
        const auto words = text::split_white_space(*line);
        if (words.empty()) continue;
        // The source decides which commands `find_command` recognizes, and it is passed on so that
        // the command runs under the same rules.
        const CommandSource source =
            terminal != nullptr ? CommandSource::terminal : CommandSource::piped;
        const CommandEntry* entry = find_command(words.front(), source);
        if (entry == nullptr) {
            tell_unknown_command(words.front(), output, source);
            continue;
        }
        // Reached only for a recognized command and before it runs, so blank lines and unknown
        // words are not passed to the terminal session.
        if (terminal != nullptr) terminal->command_read(*line);
        // Made anew for each line, so nothing filled in for one command carries over to the next.
        net::Request request = net::new_request();
        switch (run_command_entry(*entry, words, request, output, lines, services, source)) {
            case CommandOutcome::go_on:
            case CommandOutcome::failed: break;
            case CommandOutcome::end: return true;
            case CommandOutcome::end_after_failure: return false;
        }
    }
}

}  // namespace quillmar::console
