// SPDX-License-Identifier: Apache-2.0
#pragma once

// How a subcommand shows its answer: for people on standard error, or as one
// JSON line alone on standard output for scripts (`--json`).

#include "net/print_response.hpp"

namespace quillmar::commands {

using net::AnswerForm;

}  // namespace quillmar::commands
