// SPDX-License-Identifier: Apache-2.0
#include "console/run_script.hpp"

#include "console/command_table.hpp"
#include "console/run_console.hpp"
#include "console_commands.hpp"
#include "net/request.hpp"
#include "text/unicode.hpp"

namespace quillmar::console {

namespace {

CommandOutcome run_line(const std::string& line, term::Output& output, term::LineReader& lines,
                        ConsoleServices& services) {
    const auto words = text::split_white_space(line);
    if (words.empty()) return CommandOutcome::go_on;
    const CommandEntry* entry = find_command(words.front());
    if (entry == nullptr) {
        output.err_line(k_not_recognized);
        return CommandOutcome::failed;
    }
    net::Request request = net::new_request();
    return run_command_entry(*entry, words, request, output, lines, services,
                             CommandSource::script);
}

}  // namespace

bool run_script(term::Output& output, term::LineReader& lines, ConsoleServices& services,
                bool keep_going) {
    services.start_engine();
    bool all_well = true;
    for (;;) {
        const auto line = lines.read_line();
        CommandOutcome outcome = CommandOutcome::failed;
        if (line) {
            outcome = run_line(*line, output, lines, services);
        } else if (line.error() == term::LineFailure::end_of_input) {
            return all_well;
        } else {
            output.err_line(term::failure_text(line.error()));
            if (line.error() == term::LineFailure::read_failed) return false;
        }
        switch (outcome) {
            case CommandOutcome::go_on: break;
            case CommandOutcome::end: return all_well;
            case CommandOutcome::failed:
            case CommandOutcome::end_after_failure:
                all_well = false;
                if (!keep_going) return false;
                break;
        }
    }
}

}  // namespace quillmar::console
