#include "term/output.hpp"

#include <string>

namespace quillmar::term {

void Output::write(std::ostream& stream, std::string_view text, Style style, bool line_feed) {
    std::string piece = paint(text, style, m_colour_on);
    if (line_feed) piece.push_back('\n');
    stream.write(piece.data(), static_cast<std::streamsize>(piece.size()));
}

void Output::out_line(std::string_view text, Style style) { write(m_out, text, style, true); }
void Output::err_line(std::string_view text, Style style) { write(m_err, text, style, true); }
void Output::out_text(std::string_view text, Style style) { write(m_out, text, style, false); }
void Output::err_text(std::string_view text, Style style) { write(m_err, text, style, false); }

void Output::err_line_streamed(Style style, const std::function<void(std::ostream&)>& write_text) {
    m_err << style_opening(style, m_colour_on);
    write_text(m_err);
    m_err << style_closing(style, m_colour_on) << '\n';
}

bool Output::flush_out() {
    m_out.flush();
    return !m_out.fail();
}

}  // namespace quillmar::term
