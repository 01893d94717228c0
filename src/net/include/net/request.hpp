// SPDX-License-Identifier: Apache-2.0
#pragma once

// The request sent to the engine (its form is the protocol's) and the front
// end's completion of the keyspace options.

#include "protocol/request.hpp"

namespace quillmar::net {

using protocol::k_credentials_key;
using protocol::k_raw_key;
using protocol::new_request;
using protocol::Request;
using protocol::request_text;

// Completes the keyspace options of the "raw" list (persistent, distributed
// when `with_distributed`, cache, compression) with their values. A "y" whose
// fixed position lies beyond the list is appended at the end.
void fill_keyspace_options(Request& request, bool with_distributed);

}  // namespace quillmar::net
