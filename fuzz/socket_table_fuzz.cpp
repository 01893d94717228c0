// SPDX-License-Identifier: Apache-2.0
// The kernel's socket tables as text: whatever bytes stand in them, finding
// one connection's row and a process's listening rows keeps its promises.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/connections.hpp"

namespace {

using quillmar::platform::SocketAddress;

// An address from the input's first bytes, consumed.
SocketAddress take_address(std::string_view& input) {
    SocketAddress address;
    if (input.size() < 19) return address;
    address.v6 = (input[0] & 1) != 0;
    std::memcpy(address.bytes.data(), input.data() + 1, 16);
    address.port = static_cast<std::uint16_t>(static_cast<unsigned char>(input[17]) << 8 |
                                              static_cast<unsigned char>(input[18]));
    input.remove_prefix(19);
    return address;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmar::platform;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const SocketAddress own = take_address(input);
    const SocketAddress remote = take_address(input);

    static_cast<void>(find_in_socket_table(input, own, remote));

    // Every inode a number in the table may name, in ascending order.
    std::vector<std::uint64_t> inodes;
    for (std::uint64_t inode = 0; inode < 64; ++inode)
        inodes.push_back(inode);
    inodes.push_back(UINT64_MAX);
    const auto listeners = listeners_in_socket_table(input, inodes);
    FUZZ_CHECK(listeners.size() <= static_cast<std::size_t>(std::ranges::count(input, '\n')) + 1);
    for (std::size_t i = 0; i < listeners.size(); ++i) {
        for (std::size_t j = i + 1; j < listeners.size(); ++j) {
            const bool same = listeners[i].v6 == listeners[j].v6 &&
                              listeners[i].port == listeners[j].port &&
                              listeners[i].bytes == listeners[j].bytes;
            FUZZ_CHECK(!same);
        }
    }
    return 0;
}
