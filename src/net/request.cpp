// SPDX-License-Identifier: Apache-2.0
#include "net/request.hpp"

#include <algorithm>
#include <cstddef>

#include "protocol/commands.hpp"

namespace quillmar::net {

namespace {

using protocol::Argument;
using List = std::vector<std::string>;

constexpr std::string_view k_no_cache = "0";

bool contains(const List& list, std::string_view item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

void append_pair(List& list, std::string_view word, std::string_view value) {
    list.emplace_back(word);
    list.emplace_back(value);
}

// Where the "y" of an option typed in the usual order belongs: after its
// flag, each word before it a keyword with its value, as when creating a
// keyspace. The last option's goes to the end.
std::size_t usual_value_position(const Argument& option, const List& list) {
    if (option.keyword == protocol::k_keyspace_options.back().keyword) return list.size();
    const auto typed = protocol::k_create_keyspace.arguments;
    const auto at = std::ranges::find(typed, option.keyword, &Argument::keyword) - typed.begin();
    return 2 * static_cast<std::size_t>(at) + 2;
}

// Commands typed with fewer words than usual have no such position; the
// value then goes to the end rather than being lost or rejected.
void insert_yes(List& list, std::size_t position) {
    const auto at = static_cast<List::difference_type>(std::min(position, list.size()));
    list.insert(list.begin() + at, std::string(protocol::k_yes));
}

// A flag option: "y" at its position when typed, else the word and "n"; a
// valued option (the cache) left out: the word and "0".
void complete(List& list, const Argument& option) {
    if (!option.value.empty()) {
        if (!contains(list, option.keyword)) append_pair(list, option.keyword, k_no_cache);
    } else if (contains(list, option.keyword)) {
        insert_yes(list, usual_value_position(option, list));
    } else {
        append_pair(list, option.keyword, protocol::k_no);
    }
}

}  // namespace

void fill_keyspace_options(Request& request, bool with_distributed) {
    List& raw = request.list(k_raw_key);
    for (const Argument& option : protocol::k_keyspace_options) {
        if (with_distributed || option.keyword != protocol::grammar::k_distributed.keyword) {
            complete(raw, option);
        }
    }
}

}  // namespace quillmar::net
