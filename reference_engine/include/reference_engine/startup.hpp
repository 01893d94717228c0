// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the engine needs before it can listen: its configuration (made from
// the environment when there is none yet), its state, and, once a production
// secret has been set, proof that the operator holds it. Nothing that exists
// is ever replaced here.

#include <expected>
#include <optional>
#include <string>

#include "quillmar_external_utils/configuration.hpp"
#include "reference_engine/engine_files.hpp"
#include "reference_engine/state.hpp"

namespace quillmar::reference_engine {

struct Startup {
    external_utils::Configuration configuration;
    EngineState state;
};

// The configuration and the state, or the message that says why the engine
// cannot start. `production_secret` is the value of QUILLMAR_PROD_SECRET.
[[nodiscard]] std::expected<Startup, std::string> prepare_start(
    const EngineFiles& files, const std::optional<std::string>& production_secret);

}  // namespace quillmar::reference_engine
