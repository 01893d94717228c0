// SPDX-License-Identifier: Apache-2.0
#include "protocol/request.hpp"

#include <algorithm>
#include <cstddef>

#include "text/general_category.hpp"
#include "text/unicode.hpp"

namespace quillmar::protocol {

namespace {

using List = std::vector<std::string>;

// Controls, format characters, surrogates, private use, unassigned code
// points, separators and combining marks that do not take space.
bool is_escaped_beyond_ascii(char32_t c) {
    using enum text::GeneralCategory;
    switch (text::general_category(c)) {
        case Cc:
        case Cf:
        case Cs:
        case Co:
        case Cn:
        case Zl:
        case Zp:
        case Zs:
        case Mn:
        case Me: return true;
        default: return false;
    }
}

// Characters with a short escape return from the switch, so the code after it sees just those that
// have none.
void append_escaped(std::string& out, char32_t c) {
    switch (c) {
        case U'\\': out.append("\\\\"); return;
        case U'"': out.append("\\\""); return;
        case U'\t': out.append("\\t"); return;
        case U'\r': out.append("\\r"); return;
        case U'\n': out.append("\\n"); return;
        case U'\0': out.append("\\0"); return;
        default: break;
    }
    const bool ascii_control = c < 0x20 || c == 0x7F;
    if (ascii_control || (c >= 0x80 && is_escaped_beyond_ascii(c))) {
        text::append_braced_escape(out, c);
    } else {
        text::append_utf8(out, c);
    }
}

// Decodes step by step, and an invalid step still has a length of at least 1, so the loop always
// advances. The bytes 61 FF 62 come out as a, U+FFFD, b between the quotation marks.
void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t pos = 0; pos < text.size();) {
        const text::Decoded d = text::decode_at(text, pos);
        append_escaped(out, d.valid ? d.code_point : U'\uFFFD');
        pos += d.length;
    }
    out.push_back('"');
}

// A template so that the changing and the const lookup share one linear scan. Keys match byte for
// byte.
template <class Entries>
auto entry_named(Entries& entries, std::string_view key) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const auto& entry) { return entry.first == key; });
}

}  // namespace

// The reference is good only until another key is added, since growing m_entries may move the
// entries.
std::vector<std::string>& Request::list(std::string_view key) {
    if (auto found = entry_named(m_entries, key); found != m_entries.end()) return found->second;
    return m_entries.emplace_back(std::string(key), List{}).second;
}

const std::vector<std::string>* Request::find(std::string_view key) const {
    const auto found = entry_named(m_entries, key);
    return found == m_entries.end() ? nullptr : &found->second;
}

// The order of these two calls fixes the text form: {"raw": [], "credentials": []}.
Request new_request() {
    Request request;
    request.list(k_raw_key);
    request.list(k_credentials_key);
    return request;
}

std::string request_text(const Request& request) {
    std::string out = "{";
    // Empty before the first entry and a comma afterwards, so no comma trails and a request
    // without entries gives {}.
    const char* entry_separator = "";
    for (const auto& [key, items] : request.entries()) {
        out.append(entry_separator);
        entry_separator = ", ";
        append_quoted(out, key);
        out.append(": [");
        const char* item_separator = "";
        for (const std::string& item : items) {
            out.append(item_separator);
            item_separator = ", ";
            append_quoted(out, item);
        }
        out.push_back(']');
    }
    out.push_back('}');
    return out;
}

}  // namespace quillmar::protocol
