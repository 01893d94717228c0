#include "console/console_commands.hpp"

#include <optional>
#include <string>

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

void set_raw_to_words(net::Request& request, const std::vector<std::string_view>& words) {
    auto& raw = request.list(net::RAW_KEY);
    raw.assign(words.begin(), words.end());
}

// The extra line after the credentials, trimmed. End of input reads as an
// empty line; a line that cannot be used is reported and cancels the command.
std::optional<std::string> read_extra_line(const CommandEntry& entry, term::Output& output,
                                           term::LineReader& lines) {
    write_notice(output, entry.extra_prompt);
    output.flush_out();
    const auto line = lines.read_line();
    if (line) return std::string(text::trim(*line));
    if (line.error() == term::LineFailure::end_of_input) return std::string();
    output.err_line(term::failure_text(line.error()));
    return std::nullopt;
}

CommandOutcome run_credentialed(const CommandEntry& entry,
                                const std::vector<std::string_view>& words, net::Request& request,
                                term::Output& output, term::LineReader& lines,
                                ConsoleServices& services) {
    for (const Notice& notice : entry.notices) write_notice(output, notice);
    auto credentials = services.prompt_credentials(entry.form == PromptForm::superowner);
    if (!credentials) {
        output.err_line(std::string(ERROR_PREFIX) + credentials.error());
        return CommandOutcome::end_after_failure;
    }
    std::optional<std::string> extra;
    if (entry.extra_line != ExtraLine::none) {
        extra = read_extra_line(entry, output, lines);
        if (!extra) return CommandOutcome::go_on;
    }
    set_raw_to_words(request, words);
    if (entry.completion != Completion::none) {
        net::fill_keyspace_options(request, entry.completion == Completion::with_distributed);
    }
    request.list(net::CREDENTIALS_KEY) = {std::move(credentials->username),
                                          std::move(credentials->password)};
    auto& raw = request.list(net::RAW_KEY);
    if (entry.extra_line == ExtraLine::whole) {
        raw.push_back(*extra);
    } else if (entry.extra_line == ExtraLine::split) {
        for (const std::string_view word : text::split_white_space(*extra)) raw.emplace_back(word);
    }
    services.send(request);
    return CommandOutcome::go_on;
}

}  // namespace

CommandOutcome run_command_entry(const CommandEntry& entry,
                                 const std::vector<std::string_view>& words, net::Request& request,
                                 term::Output& output, term::LineReader& lines,
                                 ConsoleServices& services) {
    switch (entry.kind) {
        case Kind::end: return CommandOutcome::end;
        case Kind::local:
            if (entry.action == LocalAction::restart) {
                services.stop_engine();
                services.start_engine();
            } else {
                services.generate_secret();
            }
            return CommandOutcome::go_on;
        case Kind::plain:
        case Kind::bare:
            // A bare command sends its words like a plain one: without them
            // the engine would receive no command word at all.
            set_raw_to_words(request, words);
            services.send(request);
            return CommandOutcome::go_on;
        case Kind::credentialed:
            return run_credentialed(entry, words, request, output, lines, services);
    }
    return CommandOutcome::go_on;
}

}  // namespace quillmar::console
