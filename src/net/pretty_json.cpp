// SPDX-License-Identifier: Apache-2.0
#include "net/pretty_json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <forward_list>
#include <string>
#include <system_error>
#include <vector>

#include "json_unescape.hpp"
#include "net/double_text.hpp"
#include "tape_recorder.hpp"

namespace quillmar::net {

namespace {

constexpr std::size_t k_piece_size = 64 * 1024;
constexpr std::size_t k_indent = 2;

// One member of an object being written: its key as the text says it (escapes
// resolved) and where its value starts on the tape.
struct Member {
    std::string_view key;
    JsonTape::Place value;
};

class PrettyWriter {
public:
    PrettyWriter(std::string_view json, const JsonTape& tape, const TextSink& sink)
        : m_json(json), m_tape(tape), m_sink(sink) {
        m_piece.reserve(k_piece_size);
    }

    void write(JsonTape::Place at) {
        JsonTape::Reader reader(m_tape, at);
        value(reader, reader.next(), 0);
        flush();
    }

private:
    // Writes the value whose first token is `first`, nested `depth` levels
    // deep; `reader` is left past its last token.
    void value(JsonTape::Reader& reader, const Token& first, std::size_t depth) {
        switch (first.kind) {
            case TokenKind::object_begin: object(reader, depth); return;
            case TokenKind::array_begin: array(reader, depth); return;
            case TokenKind::key:
            case TokenKind::string: string(first); return;
            case TokenKind::integer: integer(first.text(m_json)); return;
            case TokenKind::floating: floating(first.text(m_json)); return;
            case TokenKind::literal: put(first.text(m_json)); return;
            case TokenKind::object_end:
            case TokenKind::array_end: return;
        }
    }

    // Moves `reader` past the value whose first token is `first`.
    static void skip(JsonTape::Reader& reader, const Token& first) {
        if (first.kind != TokenKind::object_begin && first.kind != TokenKind::array_begin) return;
        for (std::size_t open = 1; open > 0 && !reader.done();) {
            switch (reader.next().kind) {
                case TokenKind::object_begin:
                case TokenKind::array_begin: ++open; break;
                case TokenKind::object_end:
                case TokenKind::array_end: --open; break;
                default: break;
            }
        }
    }

    // Objects are the only values whose members cannot be written as they
    // come: they are gathered, sorted by key, and the later of equal keys kept.
    void object(JsonTape::Reader& reader, std::size_t depth) {
        std::vector<Member>& members = members_at(depth);
        members.clear();
        std::forward_list<std::string> unescaped_keys;  // empty unless a key has escapes
        while (!reader.done()) {
            const Token key = reader.next();
            if (key.kind != TokenKind::key) break;
            std::string_view name = m_json.substr(key.start + 1, key.end - key.start - 2);
            if (key.escaped) {
                std::string& plain = unescaped_keys.emplace_front();
                append_unescaped(name, plain);
                name = plain;
            }
            members.push_back({name, reader.place()});
            skip(reader, reader.next());
        }
        if (members.empty()) {
            put("{}");
            return;
        }
        std::ranges::sort(members, [](const Member& a, const Member& b) {
            return a.key < b.key || (a.key == b.key && a.value.byte < b.value.byte);
        });

        put("{\n");
        bool first = true;
        for (std::size_t i = 0; i < members.size(); ++i) {
            if (i + 1 < members.size() && members[i + 1].key == members[i].key) continue;
            if (!first) put(",\n");
            first = false;
            blanks(depth + 1);
            put('"');
            put_escaped(members[i].key);
            put("\": ");
            JsonTape::Reader member(m_tape, members[i].value);
            value(member, member.next(), depth + 1);
        }
        put('\n');
        blanks(depth);
        put('}');
    }

    void array(JsonTape::Reader& reader, std::size_t depth) {
        Token element = reader.next();
        if (element.kind == TokenKind::array_end) {
            put("[]");
            return;
        }
        put("[\n");
        for (bool first = true;; first = false) {
            if (!first) put(",\n");
            blanks(depth + 1);
            value(reader, element, depth + 1);
            if (reader.done()) break;
            element = reader.next();
            if (element.kind == TokenKind::array_end) break;
        }
        put('\n');
        blanks(depth);
        put(']');
    }

    // The text between the quotes needs writing anew only when it holds
    // escapes: without them it is already in the written form.
    void string(const Token& token) {
        const std::string_view raw = m_json.substr(token.start + 1, token.end - token.start - 2);
        put('"');
        if (token.escaped) {
            m_unescaped.clear();
            append_unescaped(raw, m_unescaped);
            put_escaped(m_unescaped);
        } else {
            put(raw);
        }
        put('"');
    }

    // Integers keep their digits ("-0" reads as 0).
    void integer(std::string_view token) { put(token == "-0" ? std::string_view("0") : token); }

    // Every other number is a double, in its shortest form that reads back
    // to the same value, laid out as the JSON library lays it out.
    void floating(std::string_view token) {
        const char* begin = token.data();
        const char* end = begin + token.size();
        double number = 0.0;
        // Accepted text never overflows; what underflows reads as a signed zero.
        if (std::from_chars(begin, end, number).ec != std::errc{})
            number = token.front() == '-' ? -0.0 : 0.0;
        std::array<char, k_double_text_size> text{};
        put(double_text(number, text));
    }

    // Writes plain text as the inside of a JSON string: control characters
    // as their short escape or \u00XX, quote and backslash escaped.
    void put_escaped(std::string_view text) {
        std::size_t run = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c >= 0x20 && c != '"' && c != '\\') continue;
            put(text.substr(run, i - run));
            run = i + 1;
            put('\\');
            switch (c) {
                case '\b': put('b'); break;
                case '\t': put('t'); break;
                case '\n': put('n'); break;
                case '\f': put('f'); break;
                case '\r': put('r'); break;
                case '"': put('"'); break;
                case '\\': put('\\'); break;
                default: {
                    constexpr std::string_view k_hex = "0123456789abcdef";
                    put("u00");
                    put(k_hex[c >> 4]);
                    put(k_hex[c & 0xF]);
                }
            }
        }
        put(text.substr(run));
    }

    std::vector<Member>& members_at(std::size_t depth) {
        while (m_members.size() <= depth)
            m_members.emplace_back();
        return m_members[depth];
    }

    void blanks(std::size_t depth) {
        const std::size_t count = depth * k_indent;
        if (m_piece.size() + count > k_piece_size) flush();
        m_piece.append(count, ' ');
    }

    void put(char c) {
        if (m_piece.size() == k_piece_size) flush();
        m_piece.push_back(c);
    }

    void put(std::string_view text) {
        while (!text.empty()) {
            if (m_piece.size() == k_piece_size) flush();
            const std::size_t room = std::min(text.size(), k_piece_size - m_piece.size());
            m_piece.append(text.substr(0, room));
            text.remove_prefix(room);
        }
    }

    void flush() {
        if (!m_piece.empty()) m_sink(m_piece);
        m_piece.clear();
    }

    std::string_view m_json;
    const JsonTape& m_tape;
    const TextSink& m_sink;
    std::string m_piece;
    std::string m_unescaped;
    // One list per nesting level, reused from object to object; a deque so
    // that adding a level leaves the lists of the levels above in place.
    std::deque<std::vector<Member>> m_members;
};

}  // namespace

void write_pretty_json(std::string_view text, const JsonTape& tape, JsonTape::Place value,
                       const TextSink& sink) {
    PrettyWriter(text, tape, sink).write(value);
}

void write_pretty_json(std::string_view json, const TextSink& sink) {
    const auto tape = record_tape(json);
    if (tape) write_pretty_json(json, *tape, {}, sink);
}

}  // namespace quillmar::net
