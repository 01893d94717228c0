// SPDX-License-Identifier: Apache-2.0
#pragma once

// The words after a command word, read by the command's grammar: either
// keyword-value pairs ("username alice password p") or plain values.

#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/commands.hpp"
#include "reference_engine/refusal.hpp"

namespace quillmar::reference_engine {

struct Arguments {
    std::map<std::string, std::string, std::less<>> named;
    std::vector<std::string> values;

    // The value given for `keyword`, else `fallback`.
    std::string_view named_or(std::string_view keyword, std::string_view fallback) const;
};

// The words after the command word read by its grammar, as the front end
// sends them: every keyword with a value (flags and keyspace options
// completed), a value the console asks for included. Refused, with the
// command and the word at fault named, when they break it: a keyword that is
// unknown (the nearest known one suggested), repeated, missing or without a
// value, an empty keyword value, or a number of plain values it does not
// allow.
[[nodiscard]] std::expected<Arguments, Refusal> read_arguments(
    const protocol::CommandGrammar& grammar, std::span<const std::string> words);

}  // namespace quillmar::reference_engine
