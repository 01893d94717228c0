#pragma once

#include <span>
#include <string_view>

#include "console/console_services.hpp"
#include "term/line_reader.hpp"
#include "term/output.hpp"

namespace quillmar::console {

inline constexpr std::string_view GREETING = "Enter your command or type 'exit' to quit:";
inline constexpr std::string_view PROMPT = "quillmar> ";
inline constexpr std::string_view NOT_RECOGNIZED = "Command is not recognized";

// The interactive console: the banner from `logo`, the engine check, the
// greeting, then prompt, read, dispatch until `exit`, end of input or a
// failed credential prompt. Returns false when it ended on a failure.
bool run_console(term::Output& output, term::LineReader& lines, ConsoleServices& services,
                 std::span<const unsigned char> logo);

}  // namespace quillmar::console
