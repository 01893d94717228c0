// SPDX-License-Identifier: Apache-2.0
#pragma once

// Each subcommand argument is one named constant holding its declaration
// and the type its function reads. A function names the arguments it reads
// in its parameter type, and its row takes its arguments from there: reading
// an argument the row lacks, or as another type, does not compile.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/command.hpp"
#include "cli/subcommands.hpp"

namespace quillmar::cli {

// T, or what std::optional<T> holds.
template <class T>
struct Unwrapped {
    using Type = T;
};
template <class T>
struct Unwrapped<std::optional<T>> {
    using Type = T;
};
template <class T>
inline constexpr bool k_is_optional = !std::is_same_v<T, typename Unwrapped<T>::Type>;

// An argument whose function reads a T: bool for a flag, the texts in order
// for a repeated option, else std::string, std::uint16_t or std::uint64_t,
// within std::optional when it can be left out with no default.
template <class T>
struct Argument {
    using Type = T;
    ArgumentDeclaration declaration;

    // The value type comes from T; a form or a way of being left out that
    // T cannot hold fails to compile.
    consteval explicit Argument(ArgumentDeclaration written) : declaration(written) {
        if (written.type != ValueType::text) throw "the value type is T's, not written";
        if constexpr (std::is_same_v<T, bool>) {
            if (written.form != Form::flag) throw "bool is for a flag";
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            if (written.form != Form::repeated_option) throw "a vector is for a repeated option";
        } else {
            using Value = Unwrapped<T>::Type;
            static_assert(std::is_same_v<Value, std::string> ||
                          std::is_same_v<Value, std::uint16_t> ||
                          std::is_same_v<Value, std::uint64_t>);
            if (written.form != Form::option && written.form != Form::positional)
                throw "a single value is for an option or a positional";
            if (k_is_optional<T> == written.is_always_given())
                throw "std::optional exactly when the argument can be left out";
            if constexpr (std::is_same_v<Value, std::uint16_t>) declaration.type = ValueType::u16;
            if constexpr (std::is_same_v<Value, std::uint64_t>) declaration.type = ValueType::u64;
        }
    }
};

// The parsed values of a row made of the arguments `Declared`.
template <const auto&... Declared>
struct Given {
    static constexpr Arguments k_arguments{Declared.declaration...};
    const Command& command;  // parsed by a row with k_arguments, in their order
};

// The value of `argument`, of the type its declaration names; it fails to
// compile when the row has no such argument.
template <const auto& argument, const auto&... Declared>
decltype(auto) value(const Given<Declared...>& given) {
    constexpr std::array<bool, sizeof...(Declared)> is_argument{
        (static_cast<const void*>(&argument) == static_cast<const void*>(&Declared))...};
    constexpr auto index =
        static_cast<std::size_t>(std::ranges::find(is_argument, true) - is_argument.begin());
    static_assert(index < sizeof...(Declared), "the subcommand's row has no such argument");
    const ArgumentValue& parsed = given.command.arguments[index].second;
    using T = std::remove_cvref_t<decltype(argument)>::Type;
    if constexpr (k_is_optional<T>) {
        const auto* found = std::get_if<typename T::value_type>(&parsed);
        return found != nullptr ? T(*found) : T();
    } else {
        return std::get<T>(parsed);
    }
}

template <class Function>
struct GivenOf;
template <class Result, class Parameter>
struct GivenOf<Result (*)(const Parameter&, Context&)> {
    using Type = Parameter;
};

// The row `written` with the arguments that `run` reads, and `run` to run.
template <auto run>
constexpr Subcommand row(Subcommand written) {
    if (!written.arguments.empty()) throw "a row's arguments are those its function reads";
    using Parameter = GivenOf<decltype(run)>::Type;
    written.arguments = Parameter::k_arguments;
    // Made whole, then copied: clang cannot switch a variant to another type
    // by assigning the function itself in a constant expression.
    written.run = decltype(written.run)(
        +[](const Command& command, Context& context) { return run(Parameter{command}, context); });
    return written;
}

// The decimal digits of `number`, as a text made at compile time: a default
// taken from a numeric constant.
template <std::uint64_t number>
inline constexpr auto k_decimal_digits = [] {
    constexpr std::size_t size = [] {
        std::size_t digits = 1;
        for (std::uint64_t rest = number; rest >= 10; rest /= 10)
            ++digits;
        return digits;
    }();
    std::array<char, size> digits{};
    std::uint64_t rest = number;
    for (std::size_t i = size; i-- > 0; rest /= 10)
        digits[i] = static_cast<char>('0' + rest % 10);
    return digits;
}();
template <std::uint64_t number>
inline constexpr std::string_view k_decimal{k_decimal_digits<number>.data(),
                                            k_decimal_digits<number>.size()};

}  // namespace quillmar::cli
