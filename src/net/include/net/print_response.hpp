// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "net/response.hpp"
#include "term/output.hpp"

namespace quillmar::net {

// Writes the answer on standard error: "Status: " and the styled word, then
// the payload in bold when the status is true, or the error in bold red when
// it is false.
void print_response(const Response& response, term::Output& output);

}  // namespace quillmar::net
