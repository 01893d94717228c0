// SPDX-License-Identifier: Apache-2.0
#include "net/pretty_json.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <deque>
#include <forward_list>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "json_scan.hpp"

namespace quillmar::net {

namespace {

using json_scan::skip_blanks;

constexpr std::size_t k_piece_size = 64 * 1024;
constexpr std::size_t k_indent = 2;

// One member of an object being written: its key as the text says it (escapes
// resolved) and where its value starts.
struct Member {
    std::string_view key;
    std::size_t value = 0;
};

class PrettyWriter {
public:
    PrettyWriter(std::string_view json, const TextSink& sink) : m_json(json), m_sink(sink) {
        m_piece.reserve(k_piece_size);
    }

    void write() {
        value(skip_blanks(m_json, 0), 0);
        flush();
    }

private:
    // Writes the value at `at`, nested `depth` levels deep; returns the
    // position just past it.
    std::size_t value(std::size_t at, std::size_t depth) {
        if (at >= m_json.size()) return at;
        switch (m_json[at]) {
            case '{': return object(at, depth);
            case '[': return array(at, depth);
            case '"': return string(at);
            default: return scalar(at);
        }
    }

    // Objects are the only values whose members cannot be written as they
    // come: they are gathered, sorted by key, and the later of equal keys kept.
    std::size_t object(std::size_t at, std::size_t depth) {
        std::size_t pos = skip_blanks(m_json, at + 1);
        if (pos < m_json.size() && m_json[pos] == '}') {
            put("{}");
            return pos + 1;
        }
        std::vector<Member>& members = members_at(depth);
        members.clear();
        std::forward_list<std::string> unescaped_keys;  // empty unless a key has escapes
        while (pos < m_json.size()) {
            bool escaped = false;
            const std::size_t key_end = json_scan::string_end(m_json, pos, escaped);
            std::string_view key = m_json.substr(pos + 1, key_end - pos - 2);
            if (escaped) {
                std::string& plain = unescaped_keys.emplace_front();
                json_scan::append_unescaped(key, plain);
                key = plain;
            }
            const std::size_t start = skip_blanks(m_json, skip_blanks(m_json, key_end) + 1);
            members.push_back({key, start});
            pos = skip_blanks(m_json, json_scan::value_end(m_json, start));
            if (pos >= m_json.size() || m_json[pos] == '}') break;
            pos = skip_blanks(m_json, pos + 1);
        }
        std::ranges::sort(members, [](const Member& a, const Member& b) {
            return a.key < b.key || (a.key == b.key && a.value < b.value);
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
            value(members[i].value, depth + 1);
        }
        put('\n');
        blanks(depth);
        put('}');
        return pos + 1;
    }

    std::size_t array(std::size_t at, std::size_t depth) {
        std::size_t pos = skip_blanks(m_json, at + 1);
        if (pos < m_json.size() && m_json[pos] == ']') {
            put("[]");
            return pos + 1;
        }
        put("[\n");
        bool first = true;
        while (pos < m_json.size()) {
            if (!first) put(",\n");
            first = false;
            blanks(depth + 1);
            pos = skip_blanks(m_json, value(pos, depth + 1));
            if (pos >= m_json.size() || m_json[pos] == ']') break;
            pos = skip_blanks(m_json, pos + 1);
        }
        put('\n');
        blanks(depth);
        put(']');
        return pos + 1;
    }

    // The text between the quotes needs writing anew only when it holds
    // escapes: without them it is already in the written form.
    std::size_t string(std::size_t at) {
        bool escaped = false;
        const std::size_t end = json_scan::string_end(m_json, at, escaped);
        const std::string_view raw = m_json.substr(at + 1, end - at - 2);
        put('"');
        if (escaped) {
            m_unescaped.clear();
            json_scan::append_unescaped(raw, m_unescaped);
            put_escaped(m_unescaped);
        } else {
            put(raw);
        }
        put('"');
        return end;
    }

    std::size_t scalar(std::size_t at) {
        const std::size_t end = json_scan::value_end(m_json, at);
        const std::string_view token = m_json.substr(at, end - at);
        if (token.empty()) return end;
        const char first = token.front();
        if (first == 't' || first == 'f' || first == 'n') {
            put(token);
        } else {
            number(token);
        }
        return end;
    }

    // Integers that fit 64 bits keep their digits ("-0" reads as 0); every
    // other number is a double, written in the JSON library's shortest form.
    void number(std::string_view token) {
        const char* begin = token.data();
        const char* end = begin + token.size();
        if (token.find_first_of(".eE") == std::string_view::npos) {
            std::int64_t negative = 0;
            std::uint64_t positive = 0;
            const bool fits = token.front() == '-'
                                  ? std::from_chars(begin, end, negative).ec == std::errc{}
                                  : std::from_chars(begin, end, positive).ec == std::errc{};
            if (fits) {
                put(token == "-0" ? std::string_view("0") : token);
                return;
            }
        }
        double number = 0.0;
        // Accepted text never overflows; what underflows reads as a signed zero.
        if (std::from_chars(begin, end, number).ec != std::errc{})
            number = token.front() == '-' ? -0.0 : 0.0;
        std::array<char, 64> digits{};
        const char* written =
            nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), number);
        put(std::string_view(digits.data(), static_cast<std::size_t>(written - digits.data())));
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
    const TextSink& m_sink;
    std::string m_piece;
    std::string m_unescaped;
    // One list per nesting level, reused from object to object; a deque so
    // that adding a level leaves the lists of the levels above in place.
    std::deque<std::vector<Member>> m_members;
};

}  // namespace

void write_pretty_json(std::string_view json, const TextSink& sink) {
    PrettyWriter(json, sink).write();
}

}  // namespace quillmar::net
