// SPDX-License-Identifier: Apache-2.0
#pragma once

// The request line as it travels from the front end to the engine: an
// insertion-ordered map from text keys to lists of texts, its one-line text
// form, and the reading of that form.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/request_keys.hpp"

namespace quillmar::protocol {

class Request {
public:
    using Entry = std::pair<std::string, std::vector<std::string>>;

    // The list under `key`; a missing key is added at the end with an empty
    // list, so existing keys never change place.
    std::vector<std::string>& list(std::string_view key);

    // The list under `key`, or null when the key is missing.
    const std::vector<std::string>* find(std::string_view key) const;

    // In insertion order, the order of the text form.
    const std::vector<Entry>& entries() const { return m_entries; }

    bool operator==(const Request&) const = default;

private:
    std::vector<Entry> m_entries;
};

// A request holding "raw" and then "credentials", both empty.
Request new_request();

// The request as one line without its line feed: {"key": ["item", ...], ...}
// with backslash escapes for quotation marks, backslashes, control
// characters, and characters beyond ASCII that are non-printable or
// combining. Bytes that are not UTF-8 are written as U+FFFD.
std::string request_text(const Request& request);

// Reads the text form back: the entries in the order they were written, or
// why the text is not a request. The escapes \\ \" \t \r \n \0 and \u{hex}
// are read; blanks between tokens are allowed. A key given twice, an unknown
// escape, a code point that is not a Unicode scalar value, bytes that are not
// UTF-8, or anything after the closing brace but white space is an error.
[[nodiscard]] std::expected<Request, std::string> parse_request(std::string_view text);

}  // namespace quillmar::protocol
