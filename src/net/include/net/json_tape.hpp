// SPDX-License-Identifier: Apache-2.0
#pragma once

// Where the tokens of a JSON text lie, as the JSON reader found them while it
// checked the text: kept so that the printers can walk the text again without
// reading it a second time. About two bytes per token, so a tape stays a
// fraction of its text.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quillmar::net {

enum class TokenKind : std::uint8_t {
    object_begin,
    object_end,
    array_begin,
    array_end,
    key,
    string,
    integer,   // fits 64 bits, signed or not
    floating,  // every other number
    literal,   // true, false or null
};

// A bracket's token is its one character; every other token has a length.
constexpr bool is_bracket(TokenKind kind) {
    return kind == TokenKind::object_begin || kind == TokenKind::object_end ||
           kind == TokenKind::array_begin || kind == TokenKind::array_end;
}

// The blanks JSON allows between tokens.
constexpr bool is_json_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

struct Token {
    TokenKind kind = TokenKind::literal;
    bool escaped = false;  // a key or string whose text holds a backslash escape
    std::size_t start = 0;
    std::size_t end = 0;  // just past the token

    std::string_view text(std::string_view json) const { return json.substr(start, end - start); }
};

class JsonTape {
public:
    // A place on the tape: the next token to read and where the one before it
    // ended in the text.
    struct Place {
        std::size_t byte = 0;
        std::size_t text = 0;
    };

    // Reads tokens in order from a place.
    class Reader {
    public:
        Reader(const JsonTape& tape, Place from) : m_bytes(&tape.m_bytes), m_place(from) {}

        bool done() const { return m_place.byte >= m_bytes->size(); }
        Place place() const { return m_place; }
        Token next();

    private:
        std::size_t number();

        const std::vector<std::uint8_t>* m_bytes;
        Place m_place;
    };

    // Adds the token that comes next in the text; `start` is at or after the
    // previous token's end.
    void append(const Token& token);

    // Room for a tape of `bytes` bytes.
    void reserve(std::size_t bytes) { m_bytes.reserve(bytes); }

    // Where the token appended next will be.
    Place end() const { return {m_bytes.size(), m_last_end}; }

private:
    void append_number(std::size_t value);

    std::vector<std::uint8_t> m_bytes;
    std::size_t m_last_end = 0;
};

}  // namespace quillmar::net
