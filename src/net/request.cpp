// SPDX-License-Identifier: Apache-2.0
#include "net/request.hpp"

#include <algorithm>
#include <cstddef>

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

}  // namespace

void fill_keyspace_options(Request& request, bool with_distributed) {
    List& raw = request.list(k_raw_key);
    complete_flag(raw, k_persistent, k_persistent_value_position);
    if (with_distributed) complete_flag(raw, k_distributed, k_distributed_value_position);
    if (!contains(raw, k_cache)) append_pair(raw, k_cache, k_no_cache);
    complete_flag(raw, k_compression, raw.size());
}

}  // namespace quillmar::net
