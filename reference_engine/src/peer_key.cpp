// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/peer_key.hpp"

#include <algorithm>

namespace quillmar::reference_engine {

namespace {

constexpr std::size_t k_prefix_bytes = 8;  // an IPv6 /64

std::string ipv4_text(const platform::SocketAddress& address) {
    std::string text;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i != 0) text += '.';
        text += std::to_string(address.bytes[i]);
    }
    return text;
}

// Writes the first four groups without shortening runs of zeros: 20 01 0d b8 00 00 00 01 becomes
// "2001:db8:0:1::/64". Addresses that differ only in the last 64 bits get the same text.
std::string ipv6_prefix_text(const platform::SocketAddress& address) {
    constexpr std::string_view k_digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < k_prefix_bytes; i += 2) {
        const unsigned group = (unsigned{address.bytes[i]} << 8) | address.bytes[i + 1];
        std::string digits;
        // Takes hex digits from the lowest up, which drops leading zeros; the `digits.empty()`
        // test still gives a zero group its one "0".
        for (unsigned rest = group; digits.empty() || rest != 0; rest >>= 4)
            digits.insert(digits.begin(), k_digits[rest & 0xF]);
        text += digits + ':';
    }
    return text + ":/64";
}

}  // namespace

bool is_loopback(const platform::SocketAddress& address) {
    const platform::SocketAddress plain = address.unmapped();
    if (!plain.v6) return plain.bytes[0] == 127;
    return std::all_of(plain.bytes.begin(), plain.bytes.end() - 1, [](auto b) { return b == 0; }) &&
           plain.bytes.back() == 1;
}

std::string peer_key(const platform::SocketAddress& remote, std::string_view loopback_user) {
    const platform::SocketAddress plain = remote.unmapped();
    // Loopback peers whose user cannot be told share one key: their
    // addresses would split them again.
    if (is_loopback(plain)) {
        // The "user " prefix keeps names apart from the other keys: a user called "loopback" gets
        // "user loopback".
        return loopback_user.empty() ? "loopback" : "user " + std::string(loopback_user);
    }
    return plain.v6 ? ipv6_prefix_text(plain) : ipv4_text(plain);
}

}  // namespace quillmar::reference_engine
