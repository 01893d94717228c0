#pragma once

// The console's command set as data: one entry per command word, run by the
// small interpreter in console_commands.cpp.

#include <span>
#include <string_view>

namespace quillmar::console {

enum class Kind { end, local, plain, bare, credentialed };
enum class PromptForm { superowner, owner };
enum class Stream { out, err };
enum class ExtraLine { none, whole, split };
enum class Completion { none, with_distributed, without_distributed };
enum class LocalAction { none, restart, new_secret };

// A text written as it stands (line ends included) to one stream.
struct Notice {
    std::string_view text;
    Stream stream;
};

struct CommandEntry {
    std::string_view word;
    Kind kind;
    PromptForm form = PromptForm::superowner;
    std::span<const Notice> notices = {};
    ExtraLine extra_line = ExtraLine::none;
    Notice extra_prompt = {};
    Completion completion = Completion::none;
    LocalAction action = LocalAction::none;
};

// Exact, case-sensitive lookup of the first word; nothing when unknown.
const CommandEntry* find_command(std::string_view word);

// Every entry, in table order (for tests).
std::span<const CommandEntry> command_table();

}  // namespace quillmar::console
