// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the engine's limits count a peer by, so that one user or one site
// cannot pass for many: a loopback peer by the user that owns its socket
// (every 127.x.y.z is the same machine), an IPv4 peer by its address, an IPv6
// peer by its /64 (the block one site is usually given).

#include <string>
#include <string_view>

#include "platform/connections.hpp"

namespace quillmar::reference_engine {

// Whether `address` is this machine's loopback: 127.0.0.0/8 or ::1, also
// written as IPv4-mapped IPv6.
bool is_loopback(const platform::SocketAddress& address);

// The key of the peer at `remote`. `loopback_user` is who owns a loopback
// peer's socket (empty when unknown: such peers share one key).
std::string peer_key(const platform::SocketAddress& remote, std::string_view loopback_user);

}  // namespace quillmar::reference_engine
