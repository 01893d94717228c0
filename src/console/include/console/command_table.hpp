// SPDX-License-Identifier: Apache-2.0
#pragma once

// The console's command set as data: one entry per command word, run by the
// small interpreter in console_commands.cpp. The same entries give `help`
// its texts and Tab its words.

#include <span>
#include <string_view>

#include "protocol/commands.hpp"
#include "term/output.hpp"

namespace quillmar::console {

// Where the console's commands come from, which decides how credentials and
// further lines are asked for, how a failed exchange is told and which words
// are known.
enum class CommandSource {
    terminal,  // a person types (Ctrl-C is caught by an InterruptScope)
    piped,     // standard input or output is not a terminal
    script,    // the command line's commands or a script file: no prompts
};

// What a command does. A plain one sends its words as typed, without
// credentials; `whitelist-peers` is one too, since a request without its words
// would reach the engine with no command word at all.
enum class Kind { end, local, plain, credentialed, help };
enum class PromptForm { superowner, owner };
using term::Stream;
enum class ExtraLine { none, whole, split };
// Which consoles know a command's word.
enum class KnownIn { every_console, terminals_and_scripts, terminals };
// What a local command does; `none` for every other kind (the table checks
// that a local row names its action).
enum class LocalAction { none, restart, new_secret, logout };
// The headings of `help`, in the order it lists them.
enum class Group { owners, stores, settings, network, secret, console };

// A text written as it stands (line ends included) to one stream.
struct Notice {
    std::string_view text;
    Stream stream;
};

// The arguments of a command give `help` and Tab their words, and let a
// terminal's line be checked before anything is asked; the words are
// forwarded as typed.
using protocol::Argument;
using protocol::KeyspaceOptions;
using protocol::ValueKind;

struct CommandEntry {
    // Its word and the words after it: the engine's own grammar for the
    // commands sent to it.
    protocol::CommandGrammar grammar;
    Kind kind;
    Group group;
    std::string_view summary;  // one line for `help`
    PromptForm form = PromptForm::superowner;
    std::span<const Notice> notices = {};
    ExtraLine extra_line = ExtraLine::none;
    Notice extra_prompt = {};
    LocalAction action = LocalAction::none;
    // `quit` and `logout` exist for a person at a terminal, `help` for
    // scripts too; with piped input they are unknown words, as they always
    // were.
    KnownIn known_in = KnownIn::every_console;
};

// Whether a console whose lines come from `source` knows `entry`'s word.
constexpr bool knows(CommandSource source, const CommandEntry& entry) {
    switch (entry.known_in) {
        case KnownIn::every_console: return true;
        case KnownIn::terminals_and_scripts: return source != CommandSource::piped;
        case KnownIn::terminals: return source == CommandSource::terminal;
    }
    return false;
}

// Exact, case-sensitive lookup of the first word among the commands a
// console whose lines come from `source` knows; nothing when unknown.
const CommandEntry* find_command(std::string_view word, CommandSource source);

// The same for a terminal's console (`on_terminal`) or piped input.
inline const CommandEntry* find_command(std::string_view word, bool on_terminal = false) {
    return find_command(word, on_terminal ? CommandSource::terminal : CommandSource::piped);
}

// Every entry, in table order (sorted by word).
std::span<const CommandEntry> command_table();

}  // namespace quillmar::console
