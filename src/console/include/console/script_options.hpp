// SPDX-License-Identifier: Apache-2.0
#pragma once

// How `quillmar console` was asked to run: interactively, or through the
// commands given on its command line or in a file; with the configured
// engine, or one at an address of the operator's choice.

#include <optional>
#include <string>
#include <vector>

#include "net/send_request.hpp"

namespace quillmar::console {

struct ScriptOptions {
    std::vector<std::string> commands;  // --command, in the order given
    std::optional<std::string> file;    // --file; "-" is standard input
    bool keep_going = false;            // --keep-going: go on after a command failed
    bool json = false;                  // --json: each answer as one JSON line on standard output
    // --host, --port: requests go there, and no engine is started.
    std::optional<net::Target> target = std::nullopt;
};

}  // namespace quillmar::console
