// SPDX-License-Identifier: Apache-2.0
#pragma once

// How many rows of a terminal a text fills, told as it is written.

#include <cstddef>
#include <string_view>

namespace quillmar::term {

// Counts the rows a text takes on a terminal `columns` wide: each line feed
// ends a row, and a line longer than the width wraps onto as many more rows
// as it needs. Every character counts as one column (a UTF-8 sequence is one
// character) except the escape sequences that style text, which take none.
// That is how our own texts and the braced outside text show; a character
// twice as wide, which few payloads hold, is counted once, so such a text is
// at worst paged a little late.
class ShownRows {
public:
    explicit ShownRows(std::size_t columns) : m_columns(columns) {}

    // Counts `text` on from where the text before it ended; a character or
    // sequence may be split between two calls.
    void add(std::string_view text);

    // The rows taken so far, a last line without its line feed included.
    std::size_t rows() const { return m_rows + (m_column > 0 ? 1 : 0); }

private:
    enum class Escape { none, started, sequence };

    std::size_t m_columns;
    std::size_t m_rows = 0;    // rows ended by a line feed or a wrap
    std::size_t m_column = 0;  // characters on the row being filled
    Escape m_escape = Escape::none;
};

}  // namespace quillmar::term
