// SPDX-License-Identifier: Apache-2.0
#include "listener_check.hpp"

#include <algorithm>
#include <string>

#include "platform/connections.hpp"

namespace quillmar::net {

namespace {

using asio::ip::tcp;

asio::ip::address unmapped(const asio::ip::address& address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return address;
}

std::unexpected<ExchangeError> refusal(std::string text) {
    return std::unexpected(
        ExchangeError{.kind = ExchangeErrorKind::listener_refused, .text = std::move(text)});
}

}  // namespace

platform::SocketAddress socket_address(const tcp::endpoint& endpoint) {
    // The zeroed bytes matter for IPv4, which fills just the first four and leaves the rest at
    // zero.
    platform::SocketAddress out{
        .bytes = {}, .v6 = endpoint.address().is_v6(), .port = endpoint.port()};
    if (out.v6) {
        const auto bytes = endpoint.address().to_v6().to_bytes();
        std::copy(bytes.begin(), bytes.end(), out.bytes.begin());
    } else {
        const auto bytes = endpoint.address().to_v4().to_bytes();
        std::copy(bytes.begin(), bytes.end(), out.bytes.begin());
    }
    return out;
}

std::string address_text(const tcp::endpoint& endpoint) {
    const asio::ip::address address = unmapped(endpoint.address());
    const std::string host = address.to_string();
    const std::string port = std::to_string(endpoint.port());
    return address.is_v6() ? "[" + host + "]:" + port : host + ":" + port;
}

bool stays_on_this_machine(const ConnectedEnds& ends) {
    const asio::ip::address peer = unmapped(ends.peer.address());
    return peer.is_loopback() || peer == unmapped(ends.local.address());
}

FoundOwner listener_owner(const ConnectedEnds& ends) {
    if (!stays_on_this_machine(ends)) return {ListenerOwner::not_checked, {}};
    // The ends go in swapped: the accepting socket's own address is this side's peer, and its
    // remote end is this side's local address.
    platform::SocketOwner owner =
        platform::owner_of_accepting_socket(socket_address(ends.peer), socket_address(ends.local));
    switch (owner.kind) {
        case platform::ConnectionOwner::this_user: return {ListenerOwner::this_user, {}};
        case platform::ConnectionOwner::superuser: return {ListenerOwner::superuser, {}};
        case platform::ConnectionOwner::other_user:
            return {ListenerOwner::other_user, std::move(owner.account)};
        // Leaves the switch for the unknown result below, which check_listener refuses.
        case platform::ConnectionOwner::unknown: break;
    }
    return {ListenerOwner::unknown, {}};
}

std::expected<void, ExchangeError> check_listener(const ConnectedEnds& ends) {
    const FoundOwner found = listener_owner(ends);
    switch (found.owner) {
        // A connection that leaves the machine passes like an accepted owner; it is not treated as
        // unknown.
        case ListenerOwner::not_checked:
        case ListenerOwner::this_user:
        case ListenerOwner::superuser: return {};
        case ListenerOwner::other_user:
            return refusal("Request not sent: the listener on " + address_text(ends.peer) +
                           " belongs to another user (" + found.account + ")");
        // An owner that cannot be determined is refused, so a failed lookup never lets the request
        // through.
        case ListenerOwner::unknown: break;
    }
    return refusal("Request not sent: the owner of the listener on " + address_text(ends.peer) +
                   " cannot be found");
}

}  // namespace quillmar::net
