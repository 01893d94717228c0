// SPDX-License-Identifier: Apache-2.0
#include "compact_json.hpp"

#include "json_scan.hpp"

namespace quillmar::net {

void write_compact_json(std::string_view json, const TextSink& sink) {
    using json_scan::skip_blanks;
    std::size_t pos = skip_blanks(json, 0);
    while (pos < json.size()) {
        // Up to the next blank outside a string; a string is taken whole.
        std::size_t end = pos;
        while (end < json.size() && skip_blanks(json, end) == end) {
            bool escaped = false;
            end = json[end] == '"' ? json_scan::string_end(json, end, escaped) : end + 1;
        }
        sink(json.substr(pos, end - pos));
        pos = skip_blanks(json, end);
    }
}

}  // namespace quillmar::net
