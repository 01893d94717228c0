// SPDX-License-Identifier: Apache-2.0
#include "commands/engine_listening.hpp"

#include <algorithm>

#include "net/listening_address.hpp"
#include "platform/connections.hpp"

namespace quillmar::commands {

namespace {

constexpr std::string_view k_engine_listens_on_text = "The engine listens on ";
constexpr std::string_view k_instead_text =
    " instead of the configured address; `quillmar restart` (or `restart` in the console) "
    "applies the configuration";

}  // namespace

std::optional<EngineListening> engine_listening(std::uint32_t pid,
                                                const std::optional<net::Target>& configured) {
    const auto found = platform::listening_addresses(pid);
    if (!found) return std::nullopt;
    EngineListening listening;
    for (const platform::SocketAddress& address : *found)
        listening.addresses.push_back(net::address_text(address));
    listening.elsewhere =
        configured && !found->empty() &&
        std::ranges::none_of(*found, [&](const platform::SocketAddress& address) {
            return net::reaches_listener(configured->host, configured->port, address);
        });
    return listening;
}

std::string joined_addresses(const std::vector<std::string>& addresses) {
    std::string joined;
    for (const std::string& address : addresses) {
        if (!joined.empty()) joined += ", ";
        joined += address;
    }
    return joined;
}

std::string listening_elsewhere_text(const std::vector<std::string>& addresses) {
    return std::string(k_engine_listens_on_text) + joined_addresses(addresses) +
           std::string(k_instead_text);
}

}  // namespace quillmar::commands
