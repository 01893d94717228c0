// SPDX-License-Identifier: Apache-2.0
#pragma once

// The output sink every operation writes through: standard output, standard
// error and the one colour decision of the process. Tests hand it string
// streams to capture exactly what each stream receives.

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "term/style.hpp"

namespace quillmar::term {

class Pager;

// One of the two standard streams.
enum class Stream { out, err };

// Which standard streams are terminals, where text from outside must not
// arrive as control sequences.
struct Terminals {
    bool out = false;
    bool err = false;
};

class Output {
public:
    Output(std::ostream& out, std::ostream& err, bool colour_on, Terminals terminals = {})
        : m_out(out), m_err(err), m_colour_on(colour_on), m_terminals(terminals) {}

    bool colour_on() const { return m_colour_on; }

    // This sink with what goes to standard output sent to standard error
    // instead, with the same colour decision and no pager: for the messages
    // of a run whose standard output carries data alone (JSON answers), and
    // for scripts, which must not stop at each tall answer for a key.
    Output on_error_stream() const {
        return Output(m_err, m_err, m_colour_on, {.out = m_terminals.err, .err = m_terminals.err});
    }

    // From now on, a text written by out_paged or err_line_streamed that is
    // taller than the window goes through `pager` (which must outlive this
    // sink), when standard output and standard error are both terminals;
    // anywhere else nothing changes. nullptr (the default): never.
    void page_with(Pager* pager) { m_pager = pager; }

    // Whether standard error is a terminal: context lines and notices meant
    // for people alone are written there only then.
    bool err_is_terminal() const { return m_terminals.err; }

    // The one way to show text that holds something from outside the program
    // (a setting, a path, an environment value, the engine's texts) on
    // `stream`: on a terminal with its control characters in the braced form
    // of visible_controls, elsewhere byte for byte. Our own words around
    // such a text keep their bytes either way, so a whole message may be
    // passed; styling comes after.
    std::string outside_text(Stream stream, std::string_view text) const;

    // One message followed by a line feed, written in one piece.
    void out_line(std::string_view text, Style style = plain);
    void err_line(std::string_view text, Style style = plain);

    // What a person needs next after a message (the address tried, the file,
    // the next step), as a line of its own: only when standard error is a
    // terminal, so that scripts and pipes see the same bytes as ever. It may
    // name outside text (outside_text). Nothing for an empty text.
    void err_context_line(std::string_view context);

    // A message too long to hold twice, from outside the program (an
    // answer's payload): `write_text` writes it, between the style's
    // sequences and before a line feed, to a stream that passes it on to
    // standard error in pieces of 64 KiB (a short message in one piece), on a
    // terminal as outside_text shows it. `before` (our own text, already
    // styled, such as a line of its own) goes first, in the same piece. The
    // whole, `before` included, is paged (page_with).
    void err_line_streamed(Style style, const std::function<void(std::ostream&)>& write_text,
                           std::string_view before = {});

    // A text of our own for standard output that may be taller than the
    // window (the console's help), paged (page_with).
    void out_paged(std::string_view text);

    // Text without a line feed (prompts); the caller flushes.
    void out_text(std::string_view text, Style style = plain);
    void err_text(std::string_view text, Style style = plain);

    // False when the stream reports a failure.
    bool flush_out();

    std::ostream& out() { return m_out; }
    std::ostream& err() { return m_err; }

private:
    void write(std::ostream& stream, std::string_view text, Style style, bool line_feed);
    // Runs `write_text` with the stream a text for `direct` goes to: a paged
    // one on terminals where a pager and the window's size are known, else
    // `direct` itself.
    void write_paged(std::ostream& direct, const std::function<void(std::ostream&)>& write_text);

    std::ostream& m_out;
    std::ostream& m_err;
    bool m_colour_on;
    Terminals m_terminals;
    Pager* m_pager = nullptr;
};

}  // namespace quillmar::term
