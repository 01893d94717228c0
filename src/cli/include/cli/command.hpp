// SPDX-License-Identifier: Apache-2.0
#pragma once

// The parsed subcommand with its typed arguments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quillmar::cli {

// One argument's value, of the type its table entry gives: text, a port, a
// count; whether a flag was given; a repeated option's texts in order; or
// nothing when it is to be asked on the terminal (or an optional text was
// left out).
using ArgumentValue = std::variant<std::monostate, std::string, std::uint16_t, std::uint64_t, bool,
                                   std::vector<std::string>>;

struct Command {
    std::string_view name;  // the subcommand's name in the table
    // Every argument of the subcommand, in table order, with its value.
    std::vector<std::pair<std::string_view, ArgumentValue>> arguments;

    bool operator==(const Command&) const = default;
};

}  // namespace quillmar::cli
