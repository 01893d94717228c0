#pragma once

// The command-line grammar as data: subcommands in declaration order with
// their arguments. The parser is built from this table and `Command` is
// filled from it, so help and conversion cannot drift apart.

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace quillmar::cli {

enum class ValueType { text, u16, u64 };
enum class Form { option, positional };

// Where a required option's value may come from when the command line
// leaves it out, instead of the parser's "is required" error.
struct Fallback {
    bool asked_on_terminal = false;         // with hidden input, when standard input is a terminal
    std::string_view environment_variable;  // else from this variable, when it is set
};

struct ArgumentSpec {
    std::string_view name;
    Form form;
    bool required;
    std::optional<std::string_view> default_text;
    ValueType type;
    std::string_view help = {};  // what the parser's help says of it
    Fallback fallback = {};
};

struct SubcommandSpec {
    std::string_view name;
    std::string_view description;
    std::span<const ArgumentSpec> arguments;
};

// The fourteen subcommands, indexed like the alternatives of `Command`.
std::span<const SubcommandSpec> subcommands();

}  // namespace quillmar::cli
