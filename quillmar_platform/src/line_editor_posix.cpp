// SPDX-License-Identifier: Apache-2.0
#include <histedit.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>

#include "platform/interrupt.hpp"
#include "platform/line_editor.hpp"
#include "platform/terminal.hpp"
#include "signal_wake_posix.hpp"
#include "terminal_guard_posix.hpp"
#include "text/unicode.hpp"

namespace quillmar::platform {

namespace {

constexpr int k_history_capacity = 100000;
constexpr wchar_t k_invisible = L'\1';
// Stands, in what the editor is given to draw, where a prompt's closing
// sequence belongs: the editor places invisible bytes only before a visible
// character, so the output filter moves them after it.
constexpr char k_closing_marker = '\x1c';
// A byte that is not part of valid UTF-8 travels through the editor as this
// code point plus the byte, and comes out as the byte again.
constexpr char32_t k_raw_byte_base = 0xDC00;

// Turns bytes into characters; a byte outside a valid UTF-8 sequence becomes
// k_raw_byte_base + byte.
class Utf8Decoder {
public:
    void push(unsigned char byte) { m_bytes.push_back(static_cast<char>(byte)); }
    bool empty() const { return m_start == m_bytes.size(); }

    // The next character; nothing while a sequence still lacks bytes, unless
    // `at_end` (then the incomplete sequence's bytes come out one by one).
    std::optional<wchar_t> next(bool at_end) {
        if (empty()) return std::nullopt;
        const text::Decoded d = text::decode_at(m_bytes, m_start);
        if (d.truncated && !at_end) return std::nullopt;
        const auto lead = static_cast<unsigned char>(m_bytes[m_start]);
        m_start += d.valid ? d.length : 1;
        if (empty()) {
            m_bytes.clear();
            m_start = 0;
        }
        return static_cast<wchar_t>(d.valid ? d.code_point : k_raw_byte_base + lead);
    }

private:
    std::string m_bytes;
    std::size_t m_start = 0;  // bytes before it were taken
};

std::wstring to_wide(std::string_view text) {
    Utf8Decoder decoder;
    for (const char c : text)
        decoder.push(static_cast<unsigned char>(c));
    std::wstring wide;
    while (const auto c = decoder.next(true))
        wide.push_back(*c);
    return wide;
}

std::string to_utf8(std::wstring_view wide) {
    std::string out;
    for (const wchar_t c : wide) {
        const auto value = static_cast<char32_t>(c);
        if (value >= k_raw_byte_base + 0x80 && value <= k_raw_byte_base + 0xFF) {
            out.push_back(static_cast<char>(value - k_raw_byte_base));
        } else if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
            text::append_utf8(out, U'\uFFFD');
        } else {
            text::append_utf8(out, value);
        }
    }
    return out;
}

// The prompt as the editor draws it, and the invisible bytes that must follow
// its last character (the editor would drop them).
struct EditorPrompt {
    std::wstring drawn;
    std::string closing;
};

EditorPrompt editor_prompt(std::string_view prompt) {
    EditorPrompt result;
    std::string body(prompt);
    const std::size_t last = body.size();
    if (last >= 2 && body[last - 1] == '\1') {
        const std::size_t open = body.rfind('\1', last - 2);
        if (open != std::string::npos) {
            result.closing = body.substr(open + 1, last - 2 - open);
            body.erase(open);
        }
    }
    if (!result.closing.empty()) {
        // The marker goes into the invisible bytes just before the last
        // character: into the segment that ends there, or a segment of its own
        // (two segments in a row would lose the first).
        std::size_t at = body.size();
        while (at > 0 && (static_cast<unsigned char>(body[at - 1]) & 0xC0) == 0x80)
            --at;
        if (at > 0) --at;
        if (at > 0 && body[at - 1] == '\1') {
            body.insert(at - 1, 1, k_closing_marker);
        } else {
            body.insert(at, std::string{'\1', k_closing_marker, '\1'});
        }
    }
    result.drawn = to_wide(body);
    return result;
}

void write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// What the editor writes, on its way to standard output: each closing marker
// and the character after it become the character and the prompt's closing
// sequence.
class PromptClosingFilter {
public:
    void set_closing(std::string closing) { m_closing = std::move(closing); }

    void write(std::string_view bytes) {
        std::string out;
        out.reserve(bytes.size() + m_closing.size());
        for (const char c : bytes) {
            if (m_pending_bytes > 0) {
                out.push_back(c);
                if (--m_pending_bytes == 0) out.append(m_closing);
                continue;
            }
            if (c == k_closing_marker && !m_awaiting_lead) {
                m_awaiting_lead = true;
                continue;
            }
            out.push_back(c);
            if (m_awaiting_lead) {
                m_awaiting_lead = false;
                m_pending_bytes = sequence_length(static_cast<unsigned char>(c)) - 1;
                if (m_pending_bytes == 0) out.append(m_closing);
            }
        }
        write_all(STDOUT_FILENO, out.data(), out.size());
    }

private:
    static int sequence_length(unsigned char lead) {
        if (lead >= 0xF0) return 4;
        if (lead >= 0xE0) return 3;
        if (lead >= 0xC0) return 2;
        return 1;
    }

    std::string m_closing;
    bool m_awaiting_lead = false;
    int m_pending_bytes = 0;
};

// Key bindings beyond the editor's emacs defaults: Ctrl-U as in shells, the
// word moves and Home/End/Delete keys of common terminals.
struct Binding {
    const wchar_t* keys;
    const wchar_t* action;
};
constexpr Binding k_bindings[] = {
    {L"^I", L"quillmar-complete"},       {L"^R", L"em-inc-search-prev"},
    {L"^U", L"vi-kill-line-prev"},       {L"^W", L"ed-delete-prev-word"},
    {L"\\e[1;5D", L"ed-prev-word"},      {L"\\e[1;5C", L"em-next-word"},
    {L"\\e[1;3D", L"ed-prev-word"},      {L"\\e[1;3C", L"em-next-word"},
    {L"\\e[1~", L"ed-move-to-beg"},      {L"\\e[7~", L"ed-move-to-beg"},
    {L"\\e[4~", L"ed-move-to-end"},      {L"\\e[8~", L"ed-move-to-end"},
    {L"\\e[3~", L"ed-delete-next-char"},
};

// The columns the visible part of an editor prompt takes.
int visible_width(std::wstring_view prompt) {
    int columns = 0;
    bool invisible = false;
    for (const wchar_t c : prompt) {
        if (c == k_invisible) {
            invisible = !invisible;
        } else if (!invisible) {
            columns += std::max(0, ::wcwidth(c));
        }
    }
    return columns;
}

int terminal_width() {
    const auto size = window_size();
    // A terminal's columns fit an int: the system counts them in 16 bits.
    return size ? static_cast<int>(size->columns) : 80;
}

// The choices in columns, filled top to bottom, below the edited line.
std::string choice_columns(std::span<const std::string> choices) {
    std::size_t widest = 0;
    for (const std::string& choice : choices)
        widest = std::max(widest, choice.size());
    const std::size_t cell = widest + 2;
    const std::size_t columns =
        std::max<std::size_t>(1, static_cast<std::size_t>(terminal_width()) / cell);
    const std::size_t rows = (choices.size() + columns - 1) / columns;
    std::string text = "\n";
    for (std::size_t row = 0; row < rows; ++row) {
        for (std::size_t column = 0; column < columns; ++column) {
            const std::size_t i = column * rows + row;
            if (i >= choices.size()) break;
            text.append(choices[i]);
            if (column + 1 < columns && i + rows < choices.size()) {
                text.append(cell - choices[i].size(), ' ');
            }
        }
        text.push_back('\n');
    }
    return text;
}

}  // namespace

struct LineEditor::State {
    ~State() {
        if (el) el_end(el);
        if (commands) history_wend(commands);
        if (nothing) history_wend(nothing);
        if (output) std::fclose(output);
    }

    static State& of(EditLine* el) {
        void* data = nullptr;
        el_wget(el, EL_CLIENTDATA, &data);
        return *static_cast<State*>(data);
    }

    static wchar_t* prompt_of(EditLine* el) { return of(el).prompt.data(); }

    static ssize_t write_output(void* cookie, const char* data, std::size_t size) {
        static_cast<State*>(cookie)->filter.write({data, size});
        return static_cast<ssize_t>(size);
    }

    // The editor's only way to the terminal's input: one byte at a time (what
    // follows a line stays for whoever reads next), waking for Ctrl-C, a
    // resize and a return from Ctrl-Z.
    static int read_char(EditLine* el, wchar_t* out) {
        State& s = of(el);
        for (;;) {
            if (const auto c = s.decoder.next(false)) {
                *out = *c;
                return 1;
            }
            if (detail::wait_for_input(STDIN_FILENO) == detail::WaitResult::woken) {
                if (take_interrupt()) {
                    s.interrupted = true;
                    errno = EINTR;
                    return -1;
                }
                if (detail::TerminalGuard::take_resized()) {
                    s.redraw_after_resize();
                } else if (detail::TerminalGuard::take_continued()) {
                    // The shell has left the cursor on a fresh line.
                    el_wset(el, EL_REFRESH);
                }
                continue;
            }
            unsigned char byte = 0;
            const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
            if (n == 1) {
                s.decoder.push(byte);
            } else if (n == 0 && !s.decoder.empty()) {
                *out = *s.decoder.next(true);
                return 1;
            } else if (n == 0) {
                *out = L'\0';
                return 0;
            } else if (errno != EINTR) {
                return -1;
            }
        }
    }

    // Draws the prompt and the line again from the start of the prompt's row,
    // found with the width the line was drawn at; rows below are cleared.
    void redraw_after_resize() {
        const LineInfoW* line = el_wline(el);
        int columns = visible_width(prompt);
        for (const wchar_t* c = line->buffer; c < line->cursor; ++c)
            columns += std::max(0, ::wcwidth(*c));
        const int row = width > 0 ? columns / width : 0;
        std::string move = "\r\x1b[J";
        if (row > 0) move = "\x1b[" + std::to_string(row) + "A" + move;
        std::fputs(move.c_str(), output);
        el_resize(el);
        width = terminal_width();
        el_wset(el, EL_REFRESH);
    }

    static unsigned char complete(EditLine* el, int) {
        State& s = of(el);
        if (!s.completer) return CC_ERROR;
        const LineInfoW* line = el_wline(el);
        const auto result = s.completer(
            to_utf8({line->buffer, static_cast<std::size_t>(line->cursor - line->buffer)}));
        if (!result.insert.empty()) {
            return el_winsertstr(el, to_wide(result.insert).c_str()) == 0 ? CC_REFRESH : CC_ERROR;
        }
        if (result.choices.size() < 2) return CC_ERROR;  // a beep
        std::fputs(choice_columns(result.choices).c_str(), s.output);
        return CC_REDISPLAY;
    }

    EditLine* el = nullptr;
    HistoryW* commands = nullptr;
    HistoryW* nothing = nullptr;  // what answers to prompts browse
    std::FILE* output = nullptr;
    PromptClosingFilter filter;
    Completer completer;
    std::wstring prompt;
    Utf8Decoder decoder;
    int width = 0;  // the terminal's columns when the line was last drawn
    bool interrupted = false;
};

LineEditor::LineEditor(std::unique_ptr<State> state) : m_state(std::move(state)) {}
LineEditor::LineEditor(LineEditor&& other) noexcept = default;
LineEditor::~LineEditor() = default;

std::expected<LineEditor, std::error_code> LineEditor::open(Completer completer) {
    if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDOUT_FILENO) != 1) {
        return std::unexpected(std::make_error_code(std::errc::inappropriate_io_control_operation));
    }
    // The editor measures characters by the locale's character type; the
    // console speaks UTF-8 whatever the environment's locale.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) std::setlocale(LC_CTYPE, "");

    auto state = std::make_unique<State>();
    state->completer = std::move(completer);
    const cookie_io_functions_t functions{nullptr, &State::write_output, nullptr, nullptr};
    state->output = ::fopencookie(state.get(), "w", functions);
    if (state->output == nullptr)
        return std::unexpected(std::error_code(errno, std::generic_category()));
    std::setvbuf(state->output, nullptr, _IOFBF, 1 << 16);
    // The terminal is told by descriptor: the output stream is the filter.
    state->el = el_init_fd("quillmar", stdin, state->output, stderr, STDIN_FILENO, STDOUT_FILENO,
                           STDERR_FILENO);
    state->commands = history_winit();
    state->nothing = history_winit();
    if (!state->el || !state->commands || !state->nothing) {
        return std::unexpected(std::make_error_code(std::errc::not_enough_memory));
    }
    HistEventW event{};
    history_w(state->commands, &event, H_SETSIZE, k_history_capacity);
    history_w(state->nothing, &event, H_SETSIZE, 1);

    EditLine* el = state->el;
    el_wset(el, EL_CLIENTDATA, state.get());
    el_wset(el, EL_EDITOR, L"emacs");
    el_wset(el, EL_PROMPT_ESC, &State::prompt_of, static_cast<int>(k_invisible));
    el_wset(el, EL_GETCFN, &State::read_char);
    el_wset(el, EL_ADDFN, L"quillmar-complete", L"Complete the word before the cursor",
            &State::complete);
    for (const Binding& binding : k_bindings) {
        el_wset(el, EL_BIND, binding.keys, binding.action, nullptr);
    }
    return LineEditor(std::move(state));
}

std::expected<std::string, EditFailure> LineEditor::read_line(std::string_view prompt,
                                                              bool command) {
    State& s = *m_state;
    auto [drawn, closing] = editor_prompt(prompt);
    s.prompt = std::move(drawn);
    s.filter.set_closing(std::move(closing));
    el_wset(s.el, EL_HIST, history_w, command ? s.commands : s.nothing);
    // A tab in an answer (a list, a password) is part of it, as when piped.
    el_wset(s.el, EL_BIND, L"^I", command ? L"quillmar-complete" : L"ed-insert", nullptr);
    std::fflush(stdout);  // what the program wrote before comes first

    termios normal{};
    if (::tcgetattr(STDIN_FILENO, &normal) != 0) return std::unexpected(EditFailure::failed);
    int count = 0;
    const wchar_t* line = nullptr;
    {
        detail::TerminalGuard guard(STDIN_FILENO, normal);
        // The editor's mode before its prompt shows: keys typed at once
        // after the prompt are the editor's, not echoed by the terminal.
        el_wset(s.el, EL_PREP_TERM, 1);
        termios editing{};
        if (::tcgetattr(STDIN_FILENO, &editing) == 0) guard.remember(editing);
        s.width = terminal_width();
        s.interrupted = false;
        line = el_wgets(s.el, &count);
    }
    if (line == nullptr || count <= 0) {
        const EditFailure failure = s.interrupted ? EditFailure::interrupted
                                    : count == 0  ? EditFailure::end_of_input
                                                  : EditFailure::failed;
        if (failure != EditFailure::failed) {
            std::fputs("\n", s.output);
            std::fflush(s.output);
        }
        return std::unexpected(failure);
    }
    std::wstring_view text(line, static_cast<std::size_t>(count));
    if (!text.empty() && text.back() == L'\n') text.remove_suffix(1);
    return to_utf8(text);
}

void LineEditor::set_history(std::span<const std::string> lines) {
    HistEventW event{};
    history_w(m_state->commands, &event, H_CLEAR);
    for (const std::string& line : lines) {
        history_w(m_state->commands, &event, H_ENTER, to_wide(line).c_str());
    }
}

}  // namespace quillmar::platform
