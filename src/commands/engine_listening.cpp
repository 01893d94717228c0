// SPDX-License-Identifier: Apache-2.0
#include "commands/engine_listening.hpp"

#include <algorithm>

#include "engine_control/system_processes.hpp"
#include "net/listening_address.hpp"
#include "platform/connections.hpp"

namespace quillmar::commands {

namespace {

// Compares the addresses a process listens on with the configured target and words the mismatch
// for a refused request. The refusal path finds the engine's pid, has its addresses judged, and
// sets the error's context only when the configured target reaches none of them.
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
    // The emptiness test is needed because `none_of` is true for an empty range: a process with no
    // listening address would otherwise count as listening elsewhere. Without a configured target
    // the flag is false.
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
        // Testing the text built so far puts the separator between entries only: one address gets
        // none, two get one.
        if (!joined.empty()) joined += ", ";
        joined += address;
    }
    return joined;
}

std::string listening_elsewhere_text(const std::vector<std::string>& addresses) {
    return std::string(k_engine_listens_on_text) + joined_addresses(addresses) +
           std::string(k_instead_text);
}

void name_where_the_engine_listens(net::ExchangeError& error, const term::Output& output) {
    if (error.kind != net::ExchangeErrorKind::refused || !output.err_is_terminal()) return;
    const auto target = net::configured_target();
    if (!target) return;
    engine_control::SystemProcesses processes;
    const auto engine = processes.first_engine();
    // The lookup can fail, or succeed with a result other than `found`, so both are tested before
    // `pid` is used.
    if (!engine || engine->result != engine_control::EngineLookup::Result::found) return;
    const auto listening = engine_listening(engine->pid, *target);
    if (listening && listening->elsewhere) {
        error.context = listening_elsewhere_text(listening->addresses);
    }
}

}  // namespace quillmar::commands
