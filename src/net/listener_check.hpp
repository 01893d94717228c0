// SPDX-License-Identifier: Apache-2.0
#pragma once

// Requests go only to the caller's own engine: on this machine, whoever holds
// the port must be the caller's user or the superuser before a byte is sent.

#include <asio/ip/tcp.hpp>
#include <expected>
#include <string>

#include "net/exchange.hpp"
#include "platform/connections.hpp"

namespace quillmar::net {

// An endpoint in the platform layer's form.
platform::SocketAddress socket_address(const asio::ip::tcp::endpoint& endpoint);

// "127.0.0.1:21210", "[::1]:21210": an IPv4-mapped address in its IPv4 form.
std::string address_text(const asio::ip::tcp::endpoint& endpoint);

// The two ends of a connected socket as the system reports them (its peer
// and its own address), not the address that was asked for.
struct ConnectedEnds {
    asio::ip::tcp::endpoint peer;
    asio::ip::tcp::endpoint local;
};

// Whether the connection stays on this machine: its peer is a loopback
// address (in any form, IPv4-mapped included) or the socket's own address
// (one of this machine's addresses).
bool stays_on_this_machine(const ConnectedEnds& ends);

// Who owns the socket that accepted the connection, and the account to name
// for another user: not_checked when the connection leaves this machine
// (another machine's listener cannot be told).
struct FoundOwner {
    ListenerOwner owner = ListenerOwner::unknown;
    std::string account;
};
FoundOwner listener_owner(const ConnectedEnds& ends);

// Nothing when the connection leaves this machine or when the socket that
// accepted it is this user's or the superuser's; otherwise the refusal,
// naming the peer's address and the owner's account.
[[nodiscard]] std::expected<void, ExchangeError> check_listener(const ConnectedEnds& ends);

}  // namespace quillmar::net
