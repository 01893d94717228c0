// SPDX-License-Identifier: Apache-2.0
#include "protocol/request.hpp"
#include "text/unicode.hpp"

namespace quillmar::protocol {

namespace {

// Parses the one-line text form of a request in a single pass from left to right. parse_request
// drives the grammar of braces, brackets, colons and commas, while a Reader holds the text and the
// one position that its methods all move forward. Blanks are skipped before a token but kept
// inside quoted text. The first error ends the parse, and errors raised by the Reader carry its
// byte position. The Reader only views the text, which must outlive it.
class Reader {
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    void skip_blanks() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\r' || m_text[m_pos] == '\n')) {
            ++m_pos;
        }
    }

    // On a mismatch only blanks have been consumed, so the caller can go on to try another token
    // at the same place.
    bool take(char c) {
        skip_blanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    bool at_end() {
        skip_blanks();
        return m_pos == m_text.size();
    }

    // On success the position is just past the closing quotation mark. A text that ends first,
    // even right after a backslash, leaves the loop and is reported as unterminated.
    std::expected<std::string, std::string> quoted() {
        if (!take('"')) return fail("expected a quoted text");
        std::string out;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') return out;
            if (c != '\\') {
                // Copying byte by byte keeps longer characters whole: in UTF-8 their bytes are all
                // 0x80 or above, so none can look like a quotation mark or a backslash.
                out.push_back(c);
                continue;
            }
            if (m_pos == m_text.size()) break;
            const char escape = m_text[m_pos++];
            switch (escape) {
                case '\\': out.push_back('\\'); break;
                case '"': out.push_back('"'); break;
                case 't': out.push_back('\t'); break;
                case 'r': out.push_back('\r'); break;
                case 'n': out.push_back('\n'); break;
                case '0': out.push_back('\0'); break;
                case 'u': {
                    const auto code_point = braced_code_point();
                    if (!code_point) return std::unexpected(code_point.error());
                    text::append_utf8(out, *code_point);
                    break;
                }
                default: return fail("unknown escape");
            }
        }
        return fail("unterminated text");
    }

    // The position is where reading stopped, which is past a byte already consumed: for "\q at the
    // start of a line, the unknown escape is reported at byte 3.
    std::expected<std::string, std::string> fail(std::string_view what) const {
        return std::unexpected(std::string(what) + " at byte " + std::to_string(m_pos));
    }

private:
    std::expected<char32_t, std::string> braced_code_point() {
        if (m_pos >= m_text.size() || m_text[m_pos] != '{') {
            return std::unexpected(fail("expected { after \\u").error());
        }
        ++m_pos;
        char32_t value = 0;
        std::size_t digits = 0;
        while (m_pos < m_text.size() && m_text[m_pos] != '}') {
            const char c = m_text[m_pos++];
            int digit = -1;
            if (c >= '0' && c <= '9') digit = c - '0';
            if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            // Six digits are the limit even with leading zeros, which also keeps the value at or
            // below 0xFFFFFF, far from overflow.
            if (digit < 0 || ++digits > 6) return std::unexpected(fail("bad \\u{} escape").error());
            value = value * 16 + static_cast<char32_t>(digit);
        }
        // The loop stops at a closing brace or at the end of the text; the first test tells them
        // apart. Surrogates are refused here because append_utf8 would encode them into bytes that
        // are not valid UTF-8.
        if (m_pos == m_text.size() || digits == 0 || value > 0x10FFFF ||
            (value >= 0xD800 && value <= 0xDFFF)) {
            return std::unexpected(fail("bad \\u{} escape").error());
        }
        ++m_pos;  // the closing brace
        return value;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

}  // namespace

std::expected<Request, std::string> parse_request(std::string_view text) {
    // Checked once for the whole text, so quoted can copy bytes without checking them.
    if (!text::is_valid_utf8(text)) return std::unexpected(std::string(text::k_invalid_utf8_text));
    Reader reader(text);
    Request request;
    if (!reader.take('{')) return std::unexpected(reader.fail("expected {").error());
    if (!reader.take('}')) {
        do {
            auto key = reader.quoted();
            if (!key) return std::unexpected(key.error());
            // Must come before the call to list, which would hand back the existing list and
            // silently merge the items of both.
            if (request.find(*key) != nullptr) return std::unexpected("key given twice: " + *key);
            if (!reader.take(':') || !reader.take('[')) {
                return std::unexpected(reader.fail("expected : [").error());
            }
            // The reference stays valid while the items are read, because no key is added until
            // this list is closed.
            std::vector<std::string>& items = request.list(*key);
            // An empty list is settled here; after a comma another quoted text is required, so
            // ["a",] is an error.
            if (!reader.take(']')) {
                do {
                    auto item = reader.quoted();
                    if (!item) return std::unexpected(item.error());
                    items.push_back(std::move(*item));
                } while (reader.take(','));
                if (!reader.take(']')) return std::unexpected(reader.fail("expected ]").error());
            }
        } while (reader.take(','));
        if (!reader.take('}')) return std::unexpected(reader.fail("expected }").error());
    }
    if (!reader.at_end()) return std::unexpected(reader.fail("unexpected text after }").error());
    return request;
}

}  // namespace quillmar::protocol
