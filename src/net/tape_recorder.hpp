// SPDX-License-Identifier: Apache-2.0
#pragma once

// Records the tape of a text while the JSON reader reads it: the reader's
// events say what each token is, the position the reader has reached says
// where it ends.

#include <cstddef>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "net/json_tape.hpp"

namespace quillmar::net {

class TapeRecorder {
public:
    // Rows of short members, the common large answer, take about a fifth of
    // their text on the tape: a quarter reserved up front spares the copies
    // (and the peak) of a tape that grows as it goes.
    explicit TapeRecorder(std::string_view text) : m_text(text), m_reached(text.data()) {
        m_tape.reserve(text.size() / 4);
    }

    // Reads the text with `sax`, whose handlers call the recording functions
    // below for every event; true when `sax` accepted the whole text.
    template <class Sax>
    bool read(Sax& sax) {
        const char* const first = m_text.data();
        return nlohmann::json::sax_parse(Cursor(first, &m_reached),
                                         Cursor(first + m_text.size(), nullptr), &sax);
    }

    // A bracket, a literal or a number has just been read.
    void token(TokenKind kind);
    // A key or string whose text stands for `value` has just been read.
    void string(TokenKind kind, std::string_view value);

    const JsonTape& tape() const { return m_tape; }
    JsonTape&& take() && { return std::move(m_tape); }

private:
    // Hands the text to the reader one character at a time and publishes
    // how far it has got.
    class Cursor {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = const char&;

        Cursor() = default;
        Cursor(const char* at, const char** reached) : m_at(at), m_reached(reached) {}

        reference operator*() const { return *m_at; }
        Cursor& operator++() {
            *m_reached = ++m_at;
            return *this;
        }
        Cursor operator++(int) {
            Cursor before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Cursor& a, const Cursor& b) { return a.m_at == b.m_at; }

    private:
        const char* m_at = nullptr;
        const char** m_reached = nullptr;
    };

    std::size_t reached() const { return static_cast<std::size_t>(m_reached - m_text.data()); }
    // Where the token that ends at `end` starts: past the separators and
    // blanks after the previous token.
    std::size_t start_before(std::size_t end) const;

    std::string_view m_text;
    const char* m_reached;
    JsonTape m_tape;
};

// The tape of a whole JSON text, or nothing when the JSON reader rejects it.
std::optional<JsonTape> record_tape(std::string_view json);

}  // namespace quillmar::net
