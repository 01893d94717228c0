// SPDX-License-Identifier: Apache-2.0
#pragma once

// The request sent to the engine: an insertion-ordered map from text keys to
// lists of texts, and its one-line text form.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/request_keys.hpp"

namespace quillmar::net {

using protocol::k_credentials_key;
using protocol::k_raw_key;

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

private:
    std::vector<Entry> m_entries;
};

// A request holding "raw" and then "credentials", both empty.
Request new_request();

// Completes the keyspace options of the "raw" list (persistent, distributed
// when `with_distributed`, cache, compression) with their values. A "y" whose
// fixed position lies beyond the list is appended at the end.
void fill_keyspace_options(Request& request, bool with_distributed);

// The request as one line without its line feed: {"key": ["item", ...], ...}
// with backslash escapes for quotation marks, backslashes, control
// characters, and characters beyond ASCII that are non-printable or
// combining. Bytes that are not UTF-8 are written as U+FFFD.
std::string request_text(const Request& request);

}  // namespace quillmar::net
