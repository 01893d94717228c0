// SPDX-License-Identifier: Apache-2.0
#include "console/help.hpp"

#include <array>

#include "console/run_console.hpp"

namespace quillmar::console {

namespace {

// Builds the texts of `help` from the command table and writes the one the typed words call for.
// The listing and the description of a single command share usage and summary, so a change to
// either shows in both. The texts are put together afresh on each call, and only write_help sends
// anything to the output.
constexpr std::array<std::string_view, 6> k_group_titles{
    "Owners and access",    "Stores and keyspaces", "Engine settings",
    "Network and sharding", "Production secret",    "Console",
};

constexpr std::string_view k_indent = "  ";
constexpr std::string_view k_summary_indent = "      ";

std::string argument_text(const Argument& argument) {
    std::string text(argument.keyword);
    if (!argument.value.empty()) {
        // An argument without a keyword starts directly with its value, with no blank before it.
        // An optional, repeated one with keyword `store` and value `name` gives "[store
        // <name>...]".
        if (!text.empty()) text.push_back(' ');
        text.append("<").append(argument.value).append(">");
        if (argument.repeated) text.append("...");
    }
    return argument.optional ? "[" + text + "]" : text;
}

// What a command asks before it sends, or that it sends nothing.
std::string_view asks(const CommandEntry& entry) {
    // Kinds that break out of the switch yield an empty view, which help_for takes as a sign to
    // leave the line out.
    switch (entry.kind) {
        case Kind::credentialed:
            return entry.form == PromptForm::owner
                       ? "Asks for an owner's user name and password."
                       : "Asks for the superowner's user name and password.";
        case Kind::plain: return "Sent as typed, without credentials.";
        case Kind::local: return "Done here; nothing is sent to the engine.";
        case Kind::end:
        case Kind::help: break;
    }
    return {};
}

// The summary, with the least length of a text the engine requires.
std::string summary(const CommandEntry& entry) {
    std::string text(entry.summary);
    for (const Argument& argument : entry.grammar.arguments) {
        // Zero stands for no least length. With 12 the summary gains " (12 characters or more)",
        // once for each argument that has a limit.
        if (argument.min_length > 0) {
            text.append(" (").append(std::to_string(argument.min_length));
            text.append(" characters or more)");
        }
    }
    return text;
}

}  // namespace

std::string usage(const CommandEntry& entry) {
    std::string text(entry.grammar.word);
    for (const Argument& argument : entry.grammar.arguments) {
        // Arguments marked `asked` are left out of the usage, yet summary still mentions their
        // least length.
        if (!argument.asked) text.append(" ").append(argument_text(argument));
    }
    return text;
}

std::string help_listing() {
    std::string text;
    for (std::size_t group = 0; group < k_group_titles.size(); ++group) {
        if (group > 0) text.push_back('\n');
        text.append(k_group_titles[group]).push_back('\n');
        for (const CommandEntry& entry : command_table()) {
            // The group's numeric value is its index in k_group_titles, so the enumerators and the
            // titles must keep the same order: Group::stores is 1 and falls under "Stores and
            // keyspaces". An entry whose value has no title would be missing from the listing.
            if (static_cast<std::size_t>(entry.group) != group) continue;
            text.append(k_indent).append(usage(entry)).push_back('\n');
            text.append(k_summary_indent).append(summary(entry)).push_back('\n');
        }
    }
    return text;
}

std::optional<std::string> help_for(std::string_view word) {
    // Looks the word up as a terminal would, so that commands known only there are described too,
    // as the listing also shows them.
    const CommandEntry* entry = find_command(word, true);
    if (entry == nullptr) return std::nullopt;
    std::string text = usage(*entry) + "\n";
    text.append(k_indent).append(summary(*entry)).push_back('\n');
    if (const std::string_view line = asks(*entry); !line.empty()) {
        text.append(k_indent).append(line).push_back('\n');
    }
    return text;
}

void write_help(const std::vector<std::string_view>& words, term::Output& output) {
    // The first word is the command itself, so fewer than two means no topic was given. Words
    // after the second are ignored.
    if (words.size() < 2) {
        output.out_paged(help_listing());
        return;
    }
    if (const auto text = help_for(words[1])) {
        output.out_paged(*text);
    } else {
        output.err_line(k_not_recognized);
    }
}

}  // namespace quillmar::console
