// SPDX-License-Identifier: Apache-2.0
#pragma once

// Requests go only to the caller's own engine: on this machine, whoever holds
// the port must be the caller's user or the superuser before a byte is sent.

#include <asio/ip/tcp.hpp>
#include <expected>
#include <string>

#include "net/exchange.hpp"

namespace quillmar::net {

// Who owns the socket that accepted the connection from `local` to
// `remote`, and the account to name for another user: not_checked when
// `remote` is not a loopback address (another machine's listener cannot be
// told).
struct FoundOwner {
    ListenerOwner owner = ListenerOwner::unknown;
    std::string account;
};
FoundOwner listener_owner(const asio::ip::tcp::endpoint& remote,
                          const asio::ip::tcp::endpoint& local);

// Nothing when `remote` is not a loopback address (another machine's
// listener cannot be told) or when the socket that accepted the connection
// from `local` is this user's or the superuser's; otherwise the refusal,
// naming the address and the owner's account.
[[nodiscard]] std::expected<void, ExchangeError> check_listener(
    const asio::ip::tcp::endpoint& remote, const asio::ip::tcp::endpoint& local);

}  // namespace quillmar::net
