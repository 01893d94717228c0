// SPDX-License-Identifier: Apache-2.0
#pragma once

// Why the engine did not carry out a request: one of the error kinds the
// engine and the front end share, or a reason of this engine's own (one of
// its limits, its load, who may ask). Either becomes the answer's error text.

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "quillmar_external_utils/engine_error.hpp"

namespace quillmar::reference_engine {

class Refusal {
public:
    Refusal(external_utils::EngineErrorKind kind) : m_reason(external_utils::EngineError(kind)) {}
    Refusal(external_utils::EngineError error) : m_reason(std::move(error)) {}
    explicit Refusal(std::string reason) : m_reason(std::move(reason)) {}

    // The answer's error text.
    std::string text() const {
        if (const auto* error = std::get_if<external_utils::EngineError>(&m_reason)) {
            return error->display();
        }
        return std::get<std::string>(m_reason);
    }

    // The shared kind, when the refusal is one.
    std::optional<external_utils::EngineErrorKind> kind() const {
        if (const auto* error = std::get_if<external_utils::EngineError>(&m_reason)) {
            return error->kind();
        }
        return std::nullopt;
    }

private:
    std::variant<external_utils::EngineError, std::string> m_reason;
};

}  // namespace quillmar::reference_engine
