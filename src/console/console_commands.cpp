// SPDX-License-Identifier: Apache-2.0
#include "console_commands.hpp"

#include <optional>
#include <string>

#include "console/help.hpp"
#include "console/line_check.hpp"
#include "console/run_console.hpp"
#include "text/unicode.hpp"

namespace quillmar::console {

namespace {

void write_notice(term::Output& output, const Notice& notice) {
    if (notice.stream == Stream::out) {
        output.out_text(notice.text);
    } else {
        output.err_text(notice.text);
    }
}

// After the engine refused a terminal's line as invalid, which word the
// command table says is wrong and how the command is written; nothing where
// the words fit the table (the engine's grammar may differ from it).
CommandOutcome after_sending(SendOutcome sent, const CommandEntry& entry,
                             const std::vector<std::string_view>& words, term::Output& output,
                             CommandSource source) {
    if (sent == SendOutcome::accepted) return CommandOutcome::go_on;
    if (sent == SendOutcome::invalid_request && source == CommandSource::terminal) {
        if (const auto problem = line_problem(entry, words)) {
            output.err_line(*problem);
            output.err_line(std::string(k_usage_prefix) + usage(entry));
        }
    }
    return CommandOutcome::failed;
}

void set_raw_to_words(net::Request& request, const std::vector<std::string_view>& words) {
    auto& raw = request.list(net::k_raw_key);
    raw.assign(words.begin(), words.end());
}

// The answer to the extra prompt. A line editor draws the part of the
// prompt that stands on the answer's own line; what ends a line before it is
// written as it is otherwise.
[[nodiscard]] std::expected<std::string, term::LineFailure> ask_extra_line(
    const Notice& prompt, term::Output& output, term::LineReader& lines) {
    if (!lines.draws_prompt()) {
        write_notice(output, prompt);
        output.flush_out();
        return lines.read_line();
    }
    const std::size_t own_line = prompt.text.rfind('\n') + 1;  // 0 without a line end
    write_notice(output, {prompt.text.substr(0, own_line), prompt.stream});
    output.flush_out();
    return lines.read_prompted({prompt.text.substr(own_line)});
}

// The extra line after the credentials, trimmed; a script's comes without
// its prompt. End of input reads as an empty line; a line that cannot be
// used is reported and fails the command; Ctrl-C gives it up silently.
[[nodiscard]] std::expected<std::string, term::LineFailure> read_extra_line(
    const CommandEntry& entry, term::Output& output, term::LineReader& lines,
    CommandSource source) {
    const auto line = source == CommandSource::script
                          ? lines.read_line()
                          : ask_extra_line(entry.extra_prompt, output, lines);
    if (line) return std::string(text::trim(*line));
    if (line.error() == term::LineFailure::end_of_input) return std::string();
    if (line.error() != term::LineFailure::interrupted) {
        output.err_line(term::failure_text(line.error()));
    }
    return line;
}

// What a failed credential prompt leads to: a cancel gives up the command
// silently; a user name that cannot be used gives it up with its error at a
// terminal; everything else ends the console after its error.
CommandOutcome credentials_failed(const term::CredentialsError& error, term::Output& output,
                                  CommandSource source) {
    if (error.failure == term::CredentialsFailure::cancelled) return CommandOutcome::go_on;
    // The text may name a file of the credentials.
    output.err_line(
        output.outside_text(term::Stream::err, std::string(k_error_prefix) + error.text));
    if (source == CommandSource::terminal && error.failure == term::CredentialsFailure::user_name) {
        return CommandOutcome::go_on;
    }
    return CommandOutcome::end_after_failure;
}

CommandOutcome run_credentialed(const CommandEntry& entry,
                                const std::vector<std::string_view>& words, net::Request& request,
                                term::Output& output, term::LineReader& lines,
                                ConsoleServices& services, CommandSource source) {
    for (const Notice& notice : entry.notices)
        write_notice(output, notice);
    auto credentials = services.prompt_credentials(entry.form == PromptForm::superowner);
    if (!credentials) return credentials_failed(credentials.error(), output, source);
    std::expected<std::string, term::LineFailure> extra;
    if (entry.extra_line != ExtraLine::none) {
        extra = read_extra_line(entry, output, lines, source);
        if (!extra) {
            return extra.error() == term::LineFailure::interrupted ? CommandOutcome::go_on
                                                                   : CommandOutcome::failed;
        }
    }
    set_raw_to_words(request, words);
    if (const auto options = entry.grammar.keyspace_options; options != KeyspaceOptions::none) {
        net::fill_keyspace_options(request, options == KeyspaceOptions::with_distributed);
    }
    request.list(net::k_credentials_key) = {std::move(credentials->username),
                                            std::move(credentials->password)};
    auto& raw = request.list(net::k_raw_key);
    if (entry.extra_line == ExtraLine::whole) {
        raw.push_back(*extra);
    } else if (entry.extra_line == ExtraLine::split) {
        for (const std::string_view word : text::split_white_space(*extra))
            raw.emplace_back(word);
    }
    return after_sending(services.send(request), entry, words, output, source);
}

}  // namespace

void tell_unknown_command(std::string_view word, term::Output& output, CommandSource source) {
    output.err_line(k_not_recognized);
    if (source == CommandSource::piped) return;
    if (const auto meant = nearest_command(word, source)) {
        output.err_line(std::string(k_did_you_mean) + std::string(*meant) + "`?");
    }
    if (source == CommandSource::terminal) output.err_line(k_help_pointer);
}

CommandOutcome run_command_entry(const CommandEntry& entry,
                                 const std::vector<std::string_view>& words, net::Request& request,
                                 term::Output& output, term::LineReader& lines,
                                 ConsoleServices& services, CommandSource source) {
    switch (entry.kind) {
        case Kind::end: return CommandOutcome::end;
        case Kind::help: write_help(words, output); return CommandOutcome::go_on;
        case Kind::local:
            switch (entry.action) {
                case LocalAction::restart:
                    services.stop_engine();
                    services.start_engine();
                    return CommandOutcome::go_on;
                case LocalAction::logout:
                    services.forget_credentials();
                    return CommandOutcome::go_on;
                case LocalAction::new_secret:
                    return services.generate_secret() ? CommandOutcome::go_on
                                                      : CommandOutcome::failed;
                case LocalAction::none: break;  // the table has no such local row
            }
            return CommandOutcome::go_on;
        case Kind::plain:
            set_raw_to_words(request, words);
            return after_sending(services.send(request), entry, words, output, source);
        case Kind::credentialed:
            return run_credentialed(entry, words, request, output, lines, services, source);
    }
    return CommandOutcome::go_on;
}

}  // namespace quillmar::console
