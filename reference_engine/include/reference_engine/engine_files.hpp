// SPDX-License-Identifier: Apache-2.0
#pragma once

// Where the engine keeps its configuration and its state. Start-up and the
// running engine take the same record; build it with designated
// initialisers so the two paths cannot change places unnoticed.

#include <string>

namespace quillmar::reference_engine {

struct EngineFiles {
    std::string configuration_file;
    std::string state_file;
};

}  // namespace quillmar::reference_engine
