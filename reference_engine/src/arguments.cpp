// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/arguments.hpp"

#include <algorithm>

namespace quillmar::reference_engine {

namespace {

using external_utils::EngineErrorKind;

bool contains(std::span<const std::string_view> keywords, std::string_view word) {
    return std::ranges::find(keywords, word) != keywords.end();
}

bool value_count_allowed(Values values, std::size_t count) {
    switch (values) {
        case Values::none: return count == 0;
        case Values::one: return count == 1;
        case Values::up_to_one: return count <= 1;
        case Values::any: return true;
    }
    return false;
}

}  // namespace

std::string_view Arguments::named_or(std::string_view keyword, std::string_view fallback) const {
    const auto found = named.find(keyword);
    return found == named.end() ? fallback : std::string_view(found->second);
}

std::expected<Arguments, external_utils::EngineError> read_arguments(
    std::span<const std::string> words, const ArgumentRules& rules) {
    Arguments arguments;
    if (rules.required.empty() && rules.optional.empty()) {
        if (!value_count_allowed(rules.values, words.size())) {
            return std::unexpected(EngineErrorKind::InvalidRequest);
        }
        arguments.values.assign(words.begin(), words.end());
        return arguments;
    }
    if (words.size() % 2 != 0) return std::unexpected(EngineErrorKind::InvalidRequest);
    for (std::size_t i = 0; i < words.size(); i += 2) {
        const std::string& keyword = words[i];
        const std::string& value = words[i + 1];
        const bool known = contains(rules.required, keyword) || contains(rules.optional, keyword);
        if (!known || value.empty() || !arguments.named.emplace(keyword, value).second) {
            return std::unexpected(EngineErrorKind::InvalidRequest);
        }
    }
    const bool complete = std::ranges::all_of(rules.required, [&](std::string_view keyword) {
        return arguments.named.contains(keyword);
    });
    if (!complete) return std::unexpected(EngineErrorKind::InvalidRequest);
    return arguments;
}

}  // namespace quillmar::reference_engine
