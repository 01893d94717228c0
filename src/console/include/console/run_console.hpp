// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <span>
#include <string_view>

#include "console/console_services.hpp"
#include "term/line_reader.hpp"
#include "term/output.hpp"

namespace quillmar::console {

inline constexpr std::string_view k_console_greeting = "Enter your command or type 'exit' to quit:";
inline constexpr std::string_view k_console_prompt = "quillmar> ";
inline constexpr std::string_view k_not_recognized = "Command is not recognized";
// What a person at a terminal is told after it.
inline constexpr std::string_view k_did_you_mean = "Did you mean `";
inline constexpr std::string_view k_help_pointer = "Type `help` to list the commands";
// Before a command's usage, under a terminal's line the engine refused as invalid.
inline constexpr std::string_view k_usage_prefix = "Usage: ";

// What the console does beyond its plain cycle when a person types at a
// terminal.
class TerminalSession {
public:
    virtual ~TerminalSession() = default;
    // A line whose first word names a command, as read, before it runs.
    virtual void command_read(std::string_view line) = 0;
};

// The interactive console: the banner from `logo`, the engine check, the
// greeting, then prompt, read, dispatch until `exit`, end of input or a
// failed credential prompt. Returns false when it ended on a failure. With a
// `terminal` session, `help`, `quit` and `logout` are known words, an unknown
// word gets the nearest known one, a line the engine refuses as invalid is
// followed by the word the command table finds wrong and the command's usage
// (the line itself is sent as piped input would send it: the engine judges
// its words), and Ctrl-C (an interrupted read) gives up the line and prompts
// again.
[[nodiscard]] bool run_console(term::Output& output, term::LineReader& lines,
                               ConsoleServices& services, std::span<const unsigned char> logo,
                               TerminalSession* terminal = nullptr);

}  // namespace quillmar::console
