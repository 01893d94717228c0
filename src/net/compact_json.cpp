// SPDX-License-Identifier: Apache-2.0
#include "compact_json.hpp"

#include <algorithm>
#include <string>

namespace quillmar::net {

void write_compact_json(std::string_view json, const JsonTape& tape, const TextSink& sink) {
    // Blanks occur only between tokens: text is passed on in runs up to the
    // next gap that holds some, and of such a gap only its separators.
    std::size_t run = 0;
    std::size_t last_end = 0;
    std::string separators;
    for (JsonTape::Reader reader(tape, {}); !reader.done();) {
        const Token token = reader.next();
        const std::string_view gap = json.substr(last_end, token.start - last_end);
        if (std::ranges::any_of(gap, is_json_blank)) {
            if (last_end > run) sink(json.substr(run, last_end - run));
            separators.clear();
            for (const char c : gap) {
                if (!is_json_blank(c)) separators.push_back(c);
            }
            if (!separators.empty()) sink(separators);
            run = token.start;
        }
        last_end = token.end;
    }
    if (last_end > run) sink(json.substr(run, last_end - run));
}

}  // namespace quillmar::net
