// SPDX-License-Identifier: Apache-2.0
#include "term/output.hpp"

#include <memory>
#include <streambuf>
#include <string>

#include "paged_buffer.hpp"
#include "term/visible_controls.hpp"

namespace quillmar::term {

namespace {

constexpr std::size_t k_piece_size = 64 * 1024;

// Gathers a long message and hands it on in pieces of k_piece_size bytes,
// the rest (with the line end) when it is destroyed.
class PieceBuffer final : public std::streambuf {
public:
    // The piece is left uninitialised: most messages fill a few hundred of
    // its bytes, and clearing all of them cost more than writing them.
    explicit PieceBuffer(std::ostream& target)
        : m_target(target), m_piece(std::make_unique_for_overwrite<char[]>(k_piece_size)) {
        setp(m_piece.get(), m_piece.get() + k_piece_size);
    }
    ~PieceBuffer() override { pass_on(); }
    PieceBuffer(const PieceBuffer&) = delete;
    PieceBuffer& operator=(const PieceBuffer&) = delete;

protected:
    int_type overflow(int_type c) override {
        pass_on();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return sputc(traits_type::to_char_type(c));
    }

private:
    void pass_on() {
        m_target.write(pbase(), pptr() - pbase());
        setp(m_piece.get(), m_piece.get() + k_piece_size);
    }

    std::ostream& m_target;
    std::unique_ptr<char[]> m_piece;
};

}  // namespace

void Output::write(std::ostream& stream, std::string_view text, Style style, bool line_feed) {
    std::string piece = paint(text, style, m_colour_on);
    if (line_feed) piece.push_back('\n');
    stream.write(piece.data(), static_cast<std::streamsize>(piece.size()));
}

void Output::out_line(std::string_view text, Style style) { write(m_out, text, style, true); }
void Output::err_line(std::string_view text, Style style) { write(m_err, text, style, true); }
void Output::err_context_line(std::string_view context) {
    if (m_terminals.err && !context.empty()) err_line(outside_text(Stream::err, context));
}
void Output::out_text(std::string_view text, Style style) { write(m_out, text, style, false); }
void Output::err_text(std::string_view text, Style style) { write(m_err, text, style, false); }

void Output::err_line_streamed(Style style, const std::function<void(std::ostream&)>& write_text,
                               std::string_view before) {
    write_paged(m_err, [&](std::ostream& target) {
        PieceBuffer pieces(target);
        std::ostream stream(&pieces);
        stream << before << style_opening(style, m_colour_on);
        if (m_terminals.err) {
            // Destroyed before the closing sequence: a character left
            // incomplete is shown before it, not after.
            VisibleControlsBuffer visible(stream);
            std::ostream visible_stream(&visible);
            write_text(visible_stream);
        } else {
            write_text(stream);
        }
        stream << style_closing(style, m_colour_on) << '\n';
    });
}

void Output::out_paged(std::string_view text) {
    write_paged(m_out, [&](std::ostream& target) {
        target.write(text.data(), static_cast<std::streamsize>(text.size()));
    });
}

// The pager shows what would have reached the terminal, so it is used only
// when both streams are the terminal: a stream sent elsewhere (a file, a
// pipe) must get the bytes as ever, and the pager writes to standard output.
void Output::write_paged(std::ostream& direct,
                         const std::function<void(std::ostream&)>& write_text) {
    const auto window =
        m_pager != nullptr && m_terminals.out && m_terminals.err ? m_pager->window() : std::nullopt;
    if (!window) {
        write_text(direct);
        return;
    }
    // What was written to standard output before shows before the pager.
    m_out.flush();
    PagedBuffer paged(direct, *m_pager, *window);
    std::ostream stream(&paged);
    write_text(stream);
}

std::string Output::outside_text(Stream stream, std::string_view text) const {
    const bool terminal = stream == Stream::out ? m_terminals.out : m_terminals.err;
    return terminal ? visible_controls(text) : std::string(text);
}

bool Output::flush_out() {
    m_out.flush();
    return !m_out.fail();
}

}  // namespace quillmar::term
