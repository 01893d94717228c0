// SPDX-License-Identifier: Apache-2.0
#include "term/shown_rows.hpp"

namespace quillmar::term {

void ShownRows::add(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (m_escape == Escape::started) {
            m_escape = byte == '[' ? Escape::sequence : Escape::none;
            continue;
        }
        if (m_escape == Escape::sequence) {
            // A control sequence ends with its final byte, @ to ~.
            if (byte >= 0x40 && byte <= 0x7E) m_escape = Escape::none;
            continue;
        }
        if (byte == 0x1B) {
            m_escape = Escape::started;
        } else if (byte == '\n') {
            ++m_rows;
            m_column = 0;
        } else if ((byte & 0xC0) != 0x80) {  // not the continuation of a character
            // A full row wraps only when one more character comes: a line
            // exactly as wide as the window takes one row.
            if (m_column == m_columns) {
                ++m_rows;
                m_column = 0;
            }
            ++m_column;
        }
    }
}

}  // namespace quillmar::term
