// SPDX-License-Identifier: Apache-2.0
#pragma once

// The words after a command word, read by the command's rules: either
// keyword-value pairs ("username alice password p") or plain values.

#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reference_engine/refusal.hpp"

namespace quillmar::reference_engine {

enum class Values { none, one, up_to_one, any };

struct ArgumentRules {
    std::span<const std::string_view> required{};  // keywords that must be given
    std::span<const std::string_view> optional{};  // keywords that may be given
    Values values = Values::none;                  // plain values, for rules without keywords
};

struct Arguments {
    std::map<std::string, std::string, std::less<>> named;
    std::vector<std::string> values;

    // The value given for `keyword`, else `fallback`.
    std::string_view named_or(std::string_view keyword, std::string_view fallback) const;
};

// The words after `command` read by its rules. Refused, with the command and
// the word at fault named, when they break them: a keyword that is unknown
// (the nearest known one suggested), repeated, missing or without a value,
// an empty keyword value, or a number of plain values the rules do not allow.
[[nodiscard]] std::expected<Arguments, Refusal> read_arguments(std::string_view command,
                                                               std::span<const std::string> words,
                                                               const ArgumentRules& rules);

}  // namespace quillmar::reference_engine
