// SPDX-License-Identifier: Apache-2.0
#include "net/listening_address.hpp"

#include <algorithm>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>

#include "listener_check.hpp"

namespace quillmar::net {

namespace {

// All zeros: 0.0.0.0 or ::, every address of the machine.
bool is_wildcard(const platform::SocketAddress& address) {
    // An IPv4 address occupies the first four bytes, so the remaining ones must not influence the
    // answer.
    const std::size_t size = address.v6 ? 16 : 4;
    return std::all_of(address.bytes.begin(), address.bytes.begin() + size,
                       [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace

std::string address_text(const platform::SocketAddress& address) {
    asio::ip::address ip;
    if (address.v6) {
        asio::ip::address_v6::bytes_type bytes{};
        std::copy(address.bytes.begin(), address.bytes.end(), bytes.begin());
        ip = asio::ip::address_v6(bytes);
    } else {
        asio::ip::address_v4::bytes_type bytes{};
        // Copies four bytes, the size of the IPv4 array, out of the larger shared one.
        std::copy_n(address.bytes.begin(), bytes.size(), bytes.begin());
        ip = asio::ip::address_v4(bytes);
    }
    // Hands over to the endpoint overload, so brackets and mapped addresses are treated alike for
    // both argument types.
    return address_text(asio::ip::tcp::endpoint(ip, address.port));
}

bool reaches_listener(std::string_view host, std::uint16_t port,
                      const platform::SocketAddress& listening) {
    if (listening.port != port) return false;
    const platform::SocketAddress listens_on = listening.unmapped();
    // A wildcard listener matches any host text once the ports agree, so the host is not even
    // parsed.
    if (is_wildcard(listens_on)) return true;
    asio::error_code ec;
    const asio::ip::address literal = asio::ip::make_address(host, ec);
    // Names are not resolved here: "localhost" with the right port counts as reaching the
    // listener, so true can mean no more than "possibly".
    if (ec) return true;  // a name
    const platform::SocketAddress configured =
        socket_address(asio::ip::tcp::endpoint(literal, port)).unmapped();
    // Both sides have been through unmapped() by now, so the comparison does not depend on which
    // form either was given in.
    return is_wildcard(configured) || configured == listens_on;
}

}  // namespace quillmar::net
