// SPDX-License-Identifier: Apache-2.0
#include "console/console_session.hpp"

#include <cerrno>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "console/completion.hpp"
#include "console/history.hpp"
#include "console/logo.hpp"
#include "console/run_console.hpp"
#include "console/run_script.hpp"
#include "platform/interrupt.hpp"
#include "platform/line_editor.hpp"
#include "platform/platform.hpp"
#include "platform/terminal.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/fatal_error.hpp"
#include "quillmar_external_utils/kept_files.hpp"
#include "system_services.hpp"
#include "term/editing_line_reader.hpp"
#include "term/line_reader.hpp"

namespace quillmar::console {

namespace {

// Reads standard input line by line, with no editor and no history. It also serves as the fallback
// when the line editor cannot be opened, so even a session at a terminal can run with the `piped`
// source.
bool run_plain(term::Output& output, asio::io_context& io, const ScriptOptions& options) {
    term::StreamLineReader lines(std::cin);
    SystemServices services(output, lines, io, CommandSource::piped, options.target);
    return run_console(output, lines, services, logo_jpeg());
}

// The history file's place; nothing without a home folder (the session then
// remembers only in memory).
std::optional<std::string> history_path() {
    auto path = external_utils::find_home_path(
        external_utils::relative_path(external_utils::KeptFile::console_history));
    if (!path) return std::nullopt;
    return std::move(*path);
}

// Keeps what may be recalled, in the editor and in the history file.
class HistoryKeeper final : public TerminalSession {
public:
    // Loads the saved lines into the editor before the first prompt. A history file that cannot be
    // read is passed over silently, and the session starts with an empty history.
    HistoryKeeper(term::EditingLineReader& reader, term::Output& output)
        : m_reader(reader), m_output(output), m_path(history_path()) {
        if (m_path) {
            if (auto saved = read_history_file(*m_path)) m_history = std::move(*saved);
        }
        m_reader.set_history(m_history.lines());
    }

    void command_read(std::string_view line) override {
        // A line the history turns down reaches neither the editor nor the file, so the two stay
        // in step.
        if (!m_history.add(line)) return;
        m_reader.set_history(m_history.lines());
        if (!m_path) return;
        const auto saved = add_to_history_file(*m_path, line);
        // Told once per session, so a file that cannot be written does not add an error after
        // every command. Later lines are still tried.
        if (!saved && !m_told) {
            m_output.err_line(m_output.outside_text(
                term::Stream::err, std::string(k_history_not_saved) + saved.error().text));
            m_told = true;
        }
    }

private:
    term::EditingLineReader& m_reader;
    term::Output& m_output;
    std::optional<std::string> m_path;
    ConsoleHistory m_history;
    bool m_told = false;
};

// A script's lines: the --command values, then the file's lines.
class ScriptLines final : public term::LineReader {
public:
    // The reader refers to `in` and does not own it, so the stream must outlive all reading.
    // Streams are read in the order they are added.
    void add(std::istream& in) {
        m_readers.push_back(std::make_unique<term::StreamLineReader>(in));
    }

    std::expected<std::string, term::LineFailure> read_line() override {
        // `m_next` keeps its place between calls, so a stream that has ended is not read again.
        // Only end of input moves on to the next stream; any other failure goes to the caller, and
        // the next call resumes with the same stream.
        for (; m_next < m_readers.size(); ++m_next) {
            auto line = m_readers[m_next]->read_line();
            if (line || line.error() != term::LineFailure::end_of_input) return line;
        }
        return std::unexpected(term::LineFailure::end_of_input);
    }

private:
    std::vector<std::unique_ptr<term::StreamLineReader>> m_readers;
    std::size_t m_next = 0;
};

// Each command gets its own line end, so "a" and "b" become "a\nb\n" and cannot run together. A
// value with line breaks inside counts as several lines. With no commands the text is empty, and
// reading passes straight on to the file.
std::string joined_lines(const std::vector<std::string>& commands) {
    std::string joined;
    for (const std::string& command : commands)
        joined += command + '\n';
    return joined;
}

bool run_script_session(term::Output& output, asio::io_context& io, const ScriptOptions& options) {
    // Standard output carries JSON answers alone; everything told to a
    // person goes to standard error.
    term::Output told = output.on_error_stream();
    std::istringstream commands(joined_lines(options.commands));
    ScriptLines lines;
    lines.add(commands);
    std::ifstream file;
    // An unset `options.file` compares unequal here and fails the next test too, so the script
    // then consists of the commands alone.
    if (options.file == k_standard_input) {
        lines.add(std::cin);
    } else if (options.file) {
        // A failed open need not set `errno`. Clearing it first keeps an older, unrelated error
        // out of the message, and EIO stands in when none was set.
        errno = 0;
        file.open(*options.file, std::ios::binary);
        if (!file) {
            const int error = errno == 0 ? EIO : errno;
            told.err_line(told.outside_text(
                term::Stream::err, std::string(k_script_unreadable) + *options.file + ": " +
                                       std::generic_category().message(error)));
            // The file is opened before anything runs, so an unreadable one fails the session
            // without carrying out the --command lines either.
            return false;
        }
        lines.add(file);
    }
    SystemServices services(told, lines, io, CommandSource::script, options.target);
    if (options.json) services.answer_in_json(output);
    // `help` is for people: with JSON answers on standard output it joins
    // the other texts on standard error.
    return run_script({.told = told, .help = options.json ? told : output}, lines, services,
                      options.keep_going);
}

}  // namespace

bool run_console_session(term::Output& output, asio::io_context& io, const ScriptOptions& options) {
    // A command or a file makes this a script session even at a terminal, so this test comes
    // before the terminal checks.
    if (!options.commands.empty() || options.file) return run_script_session(output, io, options);
    // Editing needs a terminal on both sides; if either stream is redirected, the plain reader
    // takes over.
    if (!platform::stdin_is_terminal() || !platform::stdout_is_terminal()) {
        return run_plain(output, io, options);
    }
    auto editor = platform::LineEditor::open(complete_console_line);
    if (!editor) return run_plain(output, io, options);
    term::EditingLineReader reader(std::move(*editor), output.colour_on());
    // Refers to `reader`, so it must be declared after it: locals are destroyed in reverse order,
    // and the reader has to go last.
    HistoryKeeper history(reader, output);
    const platform::InterruptScope interrupts;
    SystemServices services(output, reader, io, CommandSource::terminal, options.target);
    // Only this path passes a history; plain and script sessions neither load nor save one.
    return run_console(output, reader, services, logo_jpeg(), &history);
}

}  // namespace quillmar::console
