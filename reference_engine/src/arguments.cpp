// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/arguments.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "reference_engine/messages.hpp"
#include "text/nearest.hpp"

namespace quillmar::reference_engine {

namespace {

using protocol::Argument;
using protocol::CommandGrammar;
using protocol::KeyspaceOptions;

// How many plain values a command without keywords takes; up_to_one and any both accept none at
// all.
enum class Values { none, one, up_to_one, any };

// What the engine takes after the command word: keywords that must be
// given, keywords that may be, or (for a command without keywords) how many
// plain values.
struct Rules {
    // Views of the grammar's own keyword text, not copies, so the rules must not outlive it.
    std::vector<std::string_view> required;
    std::vector<std::string_view> optional;
    Values values = Values::none;
};

bool is_keyspace_option(const Argument& argument) {
    return std::ranges::find(protocol::k_keyspace_options, argument.keyword, &Argument::keyword) !=
           protocol::k_keyspace_options.end();
}

// The repeated mark is tested first, so it outweighs the optional one: such an argument takes any
// number of values, none included.
Values values_of(const Argument& value) {
    if (value.repeated) return Values::any;
    return value.optional ? Values::up_to_one : Values::one;
}

// The front end completes the keyspace options a command lists, so they
// arrive with the rest; a command that completes them without listing them
// takes them all, optionally.
Rules rules_of(const CommandGrammar& grammar) {
    Rules rules;
    const bool completed = grammar.keyspace_options != KeyspaceOptions::none;
    for (const Argument& argument : grammar.arguments) {
        if (argument.keyword.empty()) {
            // read_arguments looks at this only when the grammar yields no keywords at all.
            rules.values = values_of(argument);
        } else if (argument.optional && !(completed && is_keyspace_option(argument))) {
            // A listed keyspace option counts as required even when the grammar marks it optional,
            // because the front end has filled it in by then. Without completion the same mark
            // keeps it optional.
            rules.optional.push_back(argument.keyword);
        } else {
            rules.required.push_back(argument.keyword);
        }
    }
    // One listed keyspace option is enough to skip this, so a command that lists some of them does
    // not accept the others.
    if (completed && std::ranges::none_of(grammar.arguments, is_keyspace_option)) {
        for (const Argument& option : protocol::k_keyspace_options)
            rules.optional.push_back(option.keyword);
    }
    return rules;
}

bool contains(const std::vector<std::string_view>& keywords, std::string_view word) {
    return std::ranges::find(keywords, word) != keywords.end();
}

// What the rules allow, for the refusal; nothing when `count` is allowed.
std::optional<std::string_view> value_count_refused(Values values, std::size_t count) {
    // Each text is a literal, so the returned view stays valid; it is the part of the refusal that
    // says what would have been accepted.
    switch (values) {
        case Values::none:
            if (count != 0) return "no words after it";
            break;
        case Values::one:
            if (count != 1) return "one value";
            break;
        case Values::up_to_one:
            if (count > 1) return "at most one value";
            break;
        case Values::any: break;
    }
    return std::nullopt;
}

Refusal refused(std::string text) { return Refusal(std::move(text)); }

}  // namespace

// The result points into the map or at the fallback, so it lasts only as long as whichever of them
// it came from.
std::string_view Arguments::named_or(std::string_view keyword, std::string_view fallback) const {
    const auto found = named.find(keyword);
    return found == named.end() ? fallback : std::string_view(found->second);
}

std::expected<Arguments, Refusal> read_arguments(const CommandGrammar& grammar,
                                                 std::span<const std::string> words) {
    const std::string_view command = grammar.word;
    const Rules rules = rules_of(grammar);
    Arguments arguments;
    // Without keywords the words are values and only their number is checked; with keywords every
    // word must belong to a pair.
    if (rules.required.empty() && rules.optional.empty()) {
        if (const auto allowed = value_count_refused(rules.values, words.size())) {
            return std::unexpected(refused(messages::value_count(command, *allowed)));
        }
        arguments.values.assign(words.begin(), words.end());
        return arguments;
    }
    std::vector<std::string_view> known(rules.required.begin(), rules.required.end());
    known.insert(known.end(), rules.optional.begin(), rules.optional.end());
    // Keywords stand at even positions, each followed by its value. With three words, the third is
    // taken as a keyword and refused for having no value.
    for (std::size_t i = 0; i < words.size(); i += 2) {
        const std::string& keyword = words[i];
        // Checked before the value is looked for, so a mistyped last word gets the nearest known
        // keyword as a hint rather than a complaint about its value.
        if (!contains(known, keyword)) {
            return std::unexpected(refused(
                messages::unknown_keyword(command, keyword, text::nearest_word(keyword, known))));
        }
        if (i + 1 == words.size()) {
            return std::unexpected(refused(messages::keyword_without_value(command, keyword)));
        }
        const std::string& value = words[i + 1];
        if (value.empty()) return std::unexpected(refused(messages::empty_value(command, keyword)));
        // emplace keeps the first value and reports false for a second one, so a repeated keyword
        // is refused instead of quietly replacing the earlier value.
        if (!arguments.named.emplace(keyword, value).second) {
            return std::unexpected(refused(messages::repeated_keyword(command, keyword)));
        }
    }
    // Gathered in full before refusing, so one answer names all the keywords still to be given.
    std::vector<std::string_view> missing;
    for (const std::string_view keyword : rules.required) {
        if (!arguments.named.contains(keyword)) missing.push_back(keyword);
    }
    if (!missing.empty()) {
        return std::unexpected(refused(messages::missing_keywords(command, missing)));
    }
    return arguments;
}

}  // namespace quillmar::reference_engine
