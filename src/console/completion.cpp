// SPDX-License-Identifier: Apache-2.0
#include "console/completion.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "console/command_table.hpp"
#include "text/unicode.hpp"

namespace quillmar::console {

namespace {

std::vector<std::string> command_words() {
    std::vector<std::string> words;
    for (const CommandEntry& entry : command_table())
        words.emplace_back(entry.grammar.word);
    return words;
}

// The search skips the command word, so `words` must hold at least one element: `begin() + 1` on
// an empty vector is invalid. `candidates` returns early for an empty line.
bool given(const std::vector<std::string_view>& words, std::string_view keyword) {
    return std::find(words.begin() + 1, words.end(), keyword) != words.end();
}

// The words that may stand where the word after `before` goes.
std::vector<std::string> candidates(const std::vector<std::string_view>& before) {
    if (before.empty()) return command_words();
    const CommandEntry* entry = find_command(before.front(), true);
    if (entry == nullptr) return {};
    // `help` takes one command word: after "help " every command is offered, after a second word
    // nothing.
    if (entry->kind == Kind::help)
        return before.size() == 1 ? command_words() : std::vector<std::string>{};
    const auto arguments = entry->grammar.arguments;
    for (const Argument& argument : arguments) {
        // The last finished word is a keyword that takes a value, so the next word is free text
        // and no keyword may be offered in its place.
        if (argument.keyword == before.back() && !argument.value.empty()) return {};
    }
    std::vector<std::string> keywords;
    for (const Argument& argument : arguments) {
        if (!argument.keyword.empty() && !given(before, argument.keyword)) {
            keywords.emplace_back(argument.keyword);
        }
    }
    return keywords;
}

// Length in bytes of the start that all `words` share; `words` must not be empty. The length can
// only shrink from word to word: "restart" and "reset" give 3.
std::size_t common_prefix(const std::vector<std::string>& words) {
    std::size_t length = words.front().size();
    for (const std::string& word : words) {
        const auto [a, b] = std::mismatch(
            words.front().begin(), words.front().begin() + static_cast<std::ptrdiff_t>(length),
            word.begin(), word.end());
        length = static_cast<std::size_t>(a - words.front().begin());
    }
    return length;
}

}  // namespace

platform::CompletionResult complete_console_line(std::string_view before_cursor) {
    if (!text::is_valid_utf8(before_cursor)) return {};
    std::vector<std::string_view> words = text::split_white_space(before_cursor);
    std::string_view typed;
    // Without white space at the end the cursor still touches the last word, so that word is the
    // one to complete and not part of the context. After a trailing space `typed` stays empty and
    // every candidate matches.
    if (!words.empty() && text::trim_end(before_cursor).size() == before_cursor.size()) {
        typed = words.back();
        words.pop_back();
    }
    std::vector<std::string> matches;
    for (std::string& word : candidates(words)) {
        if (word.starts_with(typed)) matches.push_back(std::move(word));
    }
    if (matches.empty()) return {};
    if (matches.size() == 1) return {matches.front().substr(typed.size()) + " ", {}};
    const std::size_t agreed = common_prefix(matches);
    // Every match starts with `typed`, so `agreed` is at least its size and the subtraction cannot
    // wrap. Braced initialisers run left to right, so the text is copied out before `matches` is
    // moved away.
    return {matches.front().substr(typed.size(), agreed - typed.size()), std::move(matches)};
}

}  // namespace quillmar::console
