// SPDX-License-Identifier: Apache-2.0
#pragma once

// The console's command set as data: one entry per command word, run by the
// small interpreter in console_commands.cpp. The same entries give `help`
// its texts and Tab its words.

#include <cstdint>
#include <span>
#include <string_view>

namespace quillmar::console {

enum class Kind { end, local, plain, bare, credentialed, help };
enum class PromptForm { superowner, owner };
enum class Stream { out, err };
enum class ExtraLine { none, whole, split };
enum class Completion { none, with_distributed, without_distributed };
enum class LocalAction { none, restart, new_secret, logout };
// The headings of `help`, in the order it lists them.
enum class Group { owners, stores, settings, network, secret, console };

// A text written as it stands (line ends included) to one stream.
struct Notice {
    std::string_view text;
    Stream stream;
};

// What a value must look like for the engine to take it.
enum class ValueKind { text, number, yes_or_no };

// One argument the engine takes after the command word: a keyword with or
// without a value, or a value alone. Gives `help` and Tab their words, and
// lets a terminal's line be checked before anything is asked; the words are
// forwarded as typed.
struct Argument {
    std::string_view keyword;  // empty for a value alone
    std::string_view value;    // what the value is; empty for a keyword alone
    bool optional = false;
    bool repeated = false;  // any number of values
    ValueKind kind = ValueKind::text;
    std::uint64_t minimum = 0;  // for a number
    std::uint64_t maximum = UINT64_MAX;
};

struct CommandEntry {
    std::string_view word;
    Kind kind;
    Group group;
    std::string_view summary;  // one line for `help`
    std::span<const Argument> arguments = {};
    PromptForm form = PromptForm::superowner;
    std::span<const Notice> notices = {};
    ExtraLine extra_line = ExtraLine::none;
    Notice extra_prompt = {};
    Completion completion = Completion::none;
    LocalAction action = LocalAction::none;
    // `help`, `quit` and `logout` exist for a person at a terminal; with
    // piped input they are unknown words, as they always were.
    bool terminal_only = false;
};

// Exact, case-sensitive lookup of the first word among the commands that
// `on_terminal` allows; nothing when unknown.
const CommandEntry* find_command(std::string_view word, bool on_terminal = false);

// Every entry, in table order (sorted by word).
std::span<const CommandEntry> command_table();

}  // namespace quillmar::console
