// SPDX-License-Identifier: Apache-2.0
#include "net/request.hpp"

#include <algorithm>
#include <cstddef>

#include "text/general_category.hpp"
#include "text/unicode.hpp"

namespace quillmar::net {

namespace {

constexpr std::string_view k_yes = "y";
constexpr std::string_view k_no = "n";
constexpr std::string_view k_no_cache = "0";

constexpr std::string_view k_persistent = "persistent";
constexpr std::string_view k_distributed = "distributed";
constexpr std::string_view k_cache = "cache";
constexpr std::string_view k_compression = "compression";

// Where the "y" of an option typed in the usual order belongs.
constexpr std::size_t k_persistent_value_position = 6;
constexpr std::size_t k_distributed_value_position = 8;

using List = std::vector<std::string>;

bool contains(const List& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

void append_pair(List& list, std::string_view word, std::string_view value) {
    list.emplace_back(word);
    list.emplace_back(value);
}

// Commands typed with fewer words than usual have no such position; the
// value then goes to the end rather than being lost or rejected.
void insert_yes(List& list, std::size_t position) {
    const auto at = static_cast<List::difference_type>(std::min(position, list.size()));
    list.insert(list.begin() + at, std::string(k_yes));
}

// A flag option: "y" at its position when typed, else the word and "n".
void complete_flag(List& list, std::string_view word, std::size_t position) {
    if (contains(list, word)) {
        insert_yes(list, position);
    } else {
        append_pair(list, word, k_no);
    }
}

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

void append_quoted(std::string& out, std::string_view text) {
    out.push_back('"');
    for (std::size_t pos = 0; pos < text.size();) {
        const text::Decoded d = text::decode_at(text, pos);
        append_escaped(out, d.valid ? d.code_point : U'\uFFFD');
        pos += d.length;
    }
    out.push_back('"');
}

template <class Entries>
auto entry_named(Entries& entries, std::string_view key) {
    return std::find_if(entries.begin(), entries.end(),
                        [&](const auto& entry) { return entry.first == key; });
}

}  // namespace

std::vector<std::string>& Request::list(std::string_view key) {
    if (auto found = entry_named(m_entries, key); found != m_entries.end()) return found->second;
    return m_entries.emplace_back(std::string(key), List{}).second;
}

const std::vector<std::string>* Request::find(std::string_view key) const {
    const auto found = entry_named(m_entries, key);
    return found == m_entries.end() ? nullptr : &found->second;
}

Request new_request() {
    Request request;
    request.list(k_raw_key);
    request.list(k_credentials_key);
    return request;
}

void fill_keyspace_options(Request& request, bool with_distributed) {
    List& raw = request.list(k_raw_key);
    complete_flag(raw, k_persistent, k_persistent_value_position);
    if (with_distributed) complete_flag(raw, k_distributed, k_distributed_value_position);
    if (!contains(raw, k_cache)) append_pair(raw, k_cache, k_no_cache);
    complete_flag(raw, k_compression, raw.size());
}

std::string request_text(const Request& request) {
    std::string out = "{";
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

}  // namespace quillmar::net
