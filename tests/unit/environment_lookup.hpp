// SPDX-License-Identifier: Apache-2.0
#pragma once

// An environment made of the given variables alone, for code that reads the
// environment through an `EnvironmentLookup`.

#include <map>
#include <optional>
#include <string>

#include "quillmar_external_utils/functions.hpp"

namespace quillmar::external_utils {

using Variables = std::map<std::string, std::string>;

inline EnvironmentLookup lookup(const Variables& variables) {
    return [variables](platform::Variable variable) -> std::optional<std::string> {
        const auto it = variables.find(std::string(platform::variable_name(variable)));
        if (it == variables.end()) return std::nullopt;
        return it->second;
    };
}

}  // namespace quillmar::external_utils
