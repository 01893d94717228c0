// SPDX-License-Identifier: Apache-2.0
#include "console/run_script.hpp"

#include "console/command_table.hpp"
#include "console/help.hpp"
#include "console_commands.hpp"
#include "net/request.hpp"
#include "text/unicode.hpp"

namespace quillmar::console {

namespace {

// Runs one line and says how it went; whether the script goes on after a failure is decided in
// `run_script`. A blank line counts as success, so it does not stop a script that ends at its
// first failure.
CommandOutcome run_line(const std::string& line, const ScriptOutputs& outputs,
                        term::LineReader& lines, ConsoleServices& services) {
    term::Output& output = outputs.told;
    const auto words = text::split_white_space(line);
    if (words.empty()) return CommandOutcome::go_on;
    const CommandEntry* entry = find_command(words.front(), CommandSource::script);
    if (entry == nullptr) {
        tell_unknown_command(words.front(), output, CommandSource::script);
        return CommandOutcome::failed;
    }
    // Help is answered here because its text goes to an output of its own, while other commands
    // write to `told`. It needs no request.
    if (entry->kind == Kind::help) {
        write_help(words, outputs.help);
        // `help` for a word that names no command is an unknown word too.
        return words.size() > 1 && !help_for(words[1]) ? CommandOutcome::failed
                                                       : CommandOutcome::go_on;
    }
    net::Request request = net::new_request();
    return run_command_entry(*entry, words, request, output, lines, services,
                             CommandSource::script);
}

}  // namespace

// True only if no line failed. With `keep_going` a failure is remembered in `all_well` and the
// next line is read; without it the first failure returns at once.
bool run_script(const ScriptOutputs& outputs, term::LineReader& lines, ConsoleServices& services,
                bool keep_going) {
    term::Output& output = outputs.told;
    services.start_engine();
    bool all_well = true;
    for (;;) {
        const auto line = lines.read_line();
        // Starts as failed so that a line that could not be read, but did not end the input, goes
        // through the switch below like a failed command.
        CommandOutcome outcome = CommandOutcome::failed;
        if (line) {
            outcome = run_line(*line, outputs, lines, services);
        } else if (line.error() == term::LineFailure::end_of_input) {
            return all_well;
        } else {
            output.err_line(term::failure_text(line.error()));
            // A broken input ends the script even with `keep_going`.
            if (line.error() == term::LineFailure::read_failed) return false;
        }
        switch (outcome) {
            case CommandOutcome::go_on: break;
            // An ending command does not wipe out earlier failures: under `keep_going` the result
            // is still false if one line before it failed.
            case CommandOutcome::end: return all_well;
            case CommandOutcome::failed:
            // Unlike in the interactive console, this outcome does not end the loop by itself;
            // with `keep_going` the script moves on to its next line.
            case CommandOutcome::end_after_failure:
                all_well = false;
                if (!keep_going) return false;
                break;
        }
    }
}

}  // namespace quillmar::console
