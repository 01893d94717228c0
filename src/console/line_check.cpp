// SPDX-License-Identifier: Apache-2.0
#include "console/line_check.hpp"

#include <algorithm>
#include <vector>

#include "text/integer.hpp"
#include "text/nearest.hpp"

namespace quillmar::console {

namespace {

std::string quoted(std::string_view word) {
    // Appended, not joined with +: GCC 12 at -O3 takes "`" + std::string for
    // an overlapping copy (-Wrestrict).
    std::string text = "`";
    text.append(word).append("`");
    return text;
}

// True when the entry takes arguments and each of them has a keyword. One argument without a
// keyword, or no arguments at all, makes it false, and `line_problem` then lets the line through
// unchecked.
bool keywords_only(const CommandEntry& entry) {
    const auto arguments = entry.grammar.arguments;
    return !arguments.empty() &&
           std::ranges::none_of(arguments, &std::string_view::empty, &Argument::keyword);
}

// The match is exact, case included. Null means the entry has no such keyword, which
// `line_problem` either skips or reports.
const Argument* find_argument(const CommandEntry& entry, std::string_view keyword) {
    const auto arguments = entry.grammar.arguments;
    const auto found = std::ranges::find(arguments, keyword, &Argument::keyword);
    return found == arguments.end() ? nullptr : &*found;
}

// No value means the word is acceptable; otherwise the text is the whole message to show. A text
// argument accepts whatever was typed.
std::optional<std::string> value_problem(const Argument& argument, std::string_view value) {
    switch (argument.kind) {
        case ValueKind::text: break;
        case ValueKind::yes_or_no:
            if (value != protocol::k_yes && value != protocol::k_no)
                return quoted(argument.keyword) + " must be y or n";
            break;
        case ValueKind::number: {
            // Parsed against the full 64-bit range, not the argument's own maximum, so that 50 for
            // an argument limited to 10 is answered with the permitted range and not with "must be
            // a number". Both bounds are inclusive.
            const auto number = text::parse_unsigned(value, UINT64_MAX);
            if (!number) return quoted(argument.keyword) + " must be a number";
            if (*number < argument.minimum || *number > argument.maximum) {
                return quoted(argument.keyword) + " must be between " +
                       std::to_string(argument.minimum) + " and " +
                       std::to_string(argument.maximum);
            }
            break;
        }
    }
    return std::nullopt;
}

std::string unknown_keyword(const CommandEntry& entry, std::string_view word) {
    std::vector<std::string_view> known;
    for (const Argument& argument : entry.grammar.arguments)
        known.push_back(argument.keyword);
    std::string text = "Unknown keyword " + quoted(word);
    // When no known keyword is near enough the message ends after the unknown word, without a
    // suggestion.
    if (const auto meant = text::nearest_word(word, known)) {
        text += ", did you mean " + quoted(*meant) + "?";
    }
    return text;
}

}  // namespace

// Checks run from left to right and the first problem ends them, so one message is given at a
// time. Missing keywords are looked for only once each typed word has passed.
std::optional<std::string> line_problem(const CommandEntry& entry,
                                        std::span<const std::string_view> words) {
    if (!keywords_only(entry)) return std::nullopt;
    // Removing a keyspace lets the engine take the keyspace options it
    // ignores, so words the table does not list are left to it there.
    const bool other_words_allowed =
        entry.grammar.keyspace_options == KeyspaceOptions::without_distributed;
    std::vector<std::string_view> given;
    // Word 0 is the command itself, so arguments start at 1.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const Argument* argument = find_argument(entry, words[i]);
        if (argument == nullptr) {
            if (other_words_allowed) continue;
            return unknown_keyword(entry, words[i]);
        }
        // Recorded before the value is looked at. A keyword typed twice is recorded twice, which
        // does no harm because the list is only searched for presence.
        given.push_back(argument->keyword);
        if (argument->value.empty()) continue;  // a flag: typed means yes
        // Stepping over the value here keeps the loop from reading it as a keyword, even if it is
        // spelled like one. For a command, a keyword and a value, i goes 1, 2, and the loop ends
        // at 3. A keyword in last place has nothing to step onto and is reported.
        if (++i == words.size()) return "Missing value after " + quoted(argument->keyword);
        if (auto problem = value_problem(*argument, words[i])) return problem;
    }
    std::string missing;
    std::size_t count = 0;
    for (const Argument& argument : entry.grammar.arguments) {
        if (argument.optional || std::ranges::find(given, argument.keyword) != given.end())
            continue;
        // The separator goes before each name but the first, so two missing keywords read "Missing
        // keywords `a`, `b`". The count also picks singular or plural below.
        missing += (count++ == 0 ? "" : ", ") + quoted(argument.keyword);
    }
    if (count == 0) return std::nullopt;
    return (count == 1 ? "Missing keyword " : "Missing keywords ") + missing;
}

// Only commands that this source knows are candidates, so the suggestion is one the user can
// really type here.
std::optional<std::string_view> nearest_command(std::string_view typed, CommandSource source) {
    std::vector<std::string_view> words;
    for (const CommandEntry& entry : command_table()) {
        if (knows(source, entry)) words.push_back(entry.grammar.word);
    }
    return text::nearest_word(typed, words);
}

}  // namespace quillmar::console
