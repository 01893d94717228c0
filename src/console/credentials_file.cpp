// SPDX-License-Identifier: Apache-2.0
#include "console/credentials_file.hpp"

#include <algorithm>

namespace quillmar::console {

namespace {

// Reads credentials text into entries, finds a password in them, and builds the escaped start of a
// line. Parsing cuts the text into lines, splits each at its unescaped colons and moves the four
// pieces into an entry; the lookup then walks the entries in file order. Escaping and splitting
// have to agree, because a line start built here must come back from split_fields as the same
// literal values.
constexpr std::size_t k_field_count = 4;

// The line's fields with their escapes undone, or nothing when it ends in a
// lone backslash.
std::optional<std::vector<CredentialsField>> split_fields(std::string_view line) {
    std::vector<CredentialsField> fields(1);
    bool escaped_in_field = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 == line.size()) return std::nullopt;
            fields.back().text.push_back(line[++i]);
            escaped_in_field = true;
        } else if (c == ':') {
            // The text alone cannot tell a bare star from an escaped one, since both end up as
            // "*". The flag keeps them apart: `*` sets `any`, while `\*` leaves it false and
            // matches only a star.
            fields.back().any = !escaped_in_field && fields.back().text == "*";
            fields.emplace_back();
            escaped_in_field = false;
        } else {
            fields.back().text.push_back(c);
        }
    }
    // No colon follows the last field, so it is closed here. A line ending in a colon therefore
    // has an empty last field.
    fields.back().any = !escaped_in_field && fields.back().text == "*";
    return fields;
}

// `value` as a field that matches it alone, as split_fields reads it back.
std::string escaped_field(std::string_view value) {
    if (value == "*") return "\\*";
    std::string field;
    for (const char c : value) {
        if (c == ':' || c == '\\') field.push_back('\\');
        field.push_back(c);
    }
    return field;
}

}  // namespace

std::string credentials_line_start(std::string_view host, std::string_view port,
                                   std::string_view username) {
    std::string line = escaped_field(host);
    // Only the host can open the line, so only it needs this: "#a" becomes "\#a", which the parser
    // does not take for a comment.
    if (line.starts_with('#')) line.insert(0, 1, '\\');
    return line + ":" + escaped_field(port) + ":" + escaped_field(username);
}

std::vector<CredentialsEntry> parse_credentials_file(std::string_view text) {
    std::vector<CredentialsEntry> entries;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        // Both minimums serve a last line without a line feed: for "ab", `end` is 2 and min(3, 2)
        // removes exactly what is left, which ends the loop.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty() || line.starts_with('#')) continue;
        auto fields = split_fields(line);
        if (!fields || fields->size() != k_field_count) continue;
        entries.push_back({.host = std::move((*fields)[0]),
                           .port = std::move((*fields)[1]),
                           .username = std::move((*fields)[2]),
                           .password = std::move((*fields)[3].text)});
    }
    return entries;
}

std::optional<std::string> find_password(std::span<const CredentialsEntry> entries,
                                         std::span<const std::string> hosts, std::string_view port,
                                         std::string_view username) {
    for (const CredentialsEntry& entry : entries) {
        // With no hosts this is false even for an entry whose host is "*".
        const bool host_matches = std::ranges::any_of(
            hosts, [&](const std::string& host) { return entry.host.matches(host); });
        if (host_matches && entry.port.matches(port) && entry.username.matches(username)) {
            return entry.password;
        }
    }
    return std::nullopt;
}

}  // namespace quillmar::console
