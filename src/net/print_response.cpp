// SPDX-License-Identifier: Apache-2.0
#include "net/print_response.hpp"

#include <cstring>
#include <string>

#include "compact_json.hpp"
#include "net/pretty_json.hpp"

namespace quillmar::net {

namespace {

// The status line, with its line feed.
std::string status_line(bool status, const term::Output& output) {
    const std::string_view word = status ? k_true_word : k_false_word;
    const term::Style style = status ? term::bold_green : term::bold_red;
    return std::string(k_status_label) + term::paint(word, style, output.colour_on()) + '\n';
}

// Passes text on to `target`, turning every backslash followed by "n" into a
// line feed on the way; the pair may be split between two pieces.
class LineFeedUnescaper {
public:
    explicit LineFeedUnescaper(std::ostream& target) : m_target(target) {}

    void write(std::string_view text) {
        if (m_backslash_held && !text.empty()) {
            m_backslash_held = false;
            if (text.front() == 'n') {
                put("\n");
                text.remove_prefix(1);
            } else {
                put("\\");
            }
        }
        for (;;) {
            const void* hit = std::memchr(text.data(), '\\', text.size());
            if (hit == nullptr) break;
            const std::size_t at =
                static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
            put(text.substr(0, at));
            if (at + 1 == text.size()) {
                m_backslash_held = true;
                return;
            }
            if (text[at + 1] == 'n') {
                put("\n");
                text.remove_prefix(at + 2);
            } else {
                put("\\");
                text.remove_prefix(at + 1);
            }
        }
        put(text);
    }

    // Passes on a backslash still held; call once, after the last piece.
    void finish() {
        if (m_backslash_held) put("\\");
        m_backslash_held = false;
    }

private:
    void put(std::string_view text) {
        m_target.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    std::ostream& m_target;
    bool m_backslash_held = false;
};

}  // namespace

void print_response(const Response& response, term::Output& output) {
    // The status line and what follows it leave in one write: a console
    // sending many requests makes one system call per answer, not two.
    const std::string status = status_line(response.status, output);
    if (!response.status) {
        if (!response.error) {
            output.err_text(status);
            return;
        }
        const std::string error = output.outside_text(term::Stream::err, *response.error);
        output.err_text(status + term::paint(error, term::bold_red, output.colour_on()) + '\n');
        return;
    }
    if (!response.payload) {
        output.err_text(status);
        return;
    }
    output.err_line_streamed(
        term::bold,
        [&](std::ostream& err) {
            LineFeedUnescaper unescaper(err);
            write_pretty_json(response.line, response.tape, response.payload_place,
                              [&](std::string_view piece) { unescaper.write(piece); });
            unescaper.finish();
        },
        status);
}

ShownAnswer show_answer(std::string_view line, AnswerForm form, term::Output& output) {
    if (form == AnswerForm::human) {
        const Response response = interpret_answer(line);
        print_response(response, output);
        if (response.status) return {.status = true};
        return {.error = response.error.value_or("")};
    }
    const auto answer = read_answer(line);
    if (!answer) {
        output.err_line(answer.error());
        return {.error = std::string(answer.error())};
    }
    std::ostream& out = output.out();
    write_compact_json(line, answer->tape, [&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    });
    out.put('\n');
    output.flush_out();
    if (answer->status) return {.status = true};
    return {.error = answer->error.value_or("")};
}

}  // namespace quillmar::net
