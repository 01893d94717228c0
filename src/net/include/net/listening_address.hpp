// SPDX-License-Identifier: Apache-2.0
#pragma once

// A listening socket's address as people read it, and whether a request for
// a configured address reaches it.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/connections.hpp"

namespace quillmar::net {

// "127.0.0.1:21210", "[::1]:21210": the address and port, an IPv4-mapped
// address in its IPv4 form.
std::string address_text(const platform::SocketAddress& address);

// Whether a request for `host`:`port`, as the configuration gives them,
// reaches a socket listening on `listening`: the same port, and an address
// the host reaches. That is a listening wildcard (0.0.0.0, ::); a configured
// listen-on-all address (0.0.0.0, ::), which an engine may serve on loopback
// alone; the same literal address (IPv4-mapped or not); or any address for a
// host name, which is not resolved here, so that the port decides.
bool reaches_listener(std::string_view host, std::uint16_t port,
                      const platform::SocketAddress& listening);

}  // namespace quillmar::net
