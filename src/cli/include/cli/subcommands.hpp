// SPDX-License-Identifier: Apache-2.0
#pragma once

// The subcommands as a table: one row each holds the name, the description,
// the arguments and the function that runs it. The parser, the dispatch, the
// manual page and the shell completions all read these rows.

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "cli/command.hpp"
#include "platform/environment_variables.hpp"
#include "runtime/runtime.hpp"
#include "term/output.hpp"

namespace quillmar::cli {

enum class ValueType { text, u16, u64 };

// How an argument is written. Options are long only ("--name").
enum class Form {
    option,           // "--name value", at most once
    positional,       // "value", in its place
    flag,             // "--name" alone, at most once: present or not
    repeated_option,  // "--name value", as often as wanted: the values in order
};

// Where a required option's value may come from when the command line
// leaves it out, instead of the parser's "is required" error.
struct Fallback {
    bool asked_on_terminal = false;  // with hidden input, when standard input is a terminal
    std::optional<platform::Variable> variable{};  // else from this variable, when it is set
};

struct ArgumentDeclaration {
    std::string_view name;
    Form form = Form::option;
    bool required = false;
    std::optional<std::string_view> default_text{};
    ValueType type = ValueType::text;
    std::string_view help{};  // what the parser's help says of it
    Fallback fallback{};
    std::string_view value_name{};  // what the help calls the value; empty: the name
    // A flag that means something only beside one of these options (their
    // names): given without any of them, the line is malformed.
    std::span<const std::string_view> needs_one_of{};

    constexpr std::string_view shown_value_name() const {
        return value_name.empty() ? name : value_name;
    }
    // Written "--name", with or without a value.
    constexpr bool is_option() const { return form != Form::positional; }
    // Takes a value: every form but the flag.
    constexpr bool takes_value() const { return form != Form::flag; }

    // Required with nothing to stand in for it: only then do the help, the
    // manual page and the completions call it required.
    constexpr bool must_be_given() const {
        return required && !fallback.asked_on_terminal && !fallback.variable;
    }
    // Whether the parsed command always holds a value for it: a flag, a
    // repeated option, a default, or a required value that is not left to be
    // asked on the terminal.
    constexpr bool is_always_given() const {
        return form == Form::flag || form == Form::repeated_option || default_text ||
               (required && !fallback.asked_on_terminal);
    }
};

// A subcommand's arguments, those its function reads (see typed_arguments.hpp).
// Six are enough for every subcommand; a row with more fails to compile until
// this grows, and so does a flag that needs an option its row lacks.
class Arguments {
public:
    static constexpr std::size_t k_capacity = 6;

    constexpr Arguments() = default;
    constexpr Arguments(std::initializer_list<ArgumentDeclaration> declarations)
        : m_count(declarations.size()) {
        if (declarations.size() > k_capacity)
            throw "a subcommand with more arguments than k_capacity";
        std::size_t i = 0;
        for (const ArgumentDeclaration& declaration : declarations)
            m_declarations[i++] = declaration;
        for (const ArgumentDeclaration& declaration : declarations) {
            for (const std::string_view needed : declaration.needs_one_of) {
                if (std::ranges::none_of(declarations, [&](const ArgumentDeclaration& other) {
                        return other.name == needed;
                    }))
                    throw "a flag that needs an option its subcommand does not have";
            }
        }
    }

    constexpr const ArgumentDeclaration* begin() const { return m_declarations.data(); }
    constexpr const ArgumentDeclaration* end() const { return m_declarations.data() + m_count; }
    constexpr std::size_t size() const { return m_count; }
    constexpr bool empty() const { return m_count == 0; }
    constexpr const ArgumentDeclaration& operator[](std::size_t i) const {
        return m_declarations[i];
    }

private:
    std::array<ArgumentDeclaration, k_capacity> m_declarations{};
    std::size_t m_count = 0;
};

// What a subcommand runs with.
struct Context {
    term::Output& output;
    Runtime& runtime;
};

// Runs the parsed subcommand; false when it reported a failure.
using RunFunction = bool (*)(const Command& command, Context& context);
// Runs a subcommand whose exit status tells more than success or failure,
// and returns that status.
using StatusFunction = int (*)(const Command& command, Context& context);

struct Subcommand {
    std::string_view name;
    std::string_view description;
    Arguments arguments{};
    std::variant<RunFunction, StatusFunction> run = RunFunction{};
    std::string_view footer{};  // what its --help says after the options
    // The variables its --help names after the footer, a line each, from their rows.
    std::span<const platform::Variable> footer_variables{};
};

// The subcommands in the order --help lists them (the guide `help` prints
// has an order of its own).
std::span<const Subcommand> subcommands();

// The row named `name`; nothing when there is none.
const Subcommand* find_subcommand(std::string_view name);

}  // namespace quillmar::cli
