// SPDX-License-Identifier: Apache-2.0
#pragma once

// Where the caller's engine listens, told from its process rather than from
// the configuration: after `setup` changes the address, the engine listens
// where it started until it is restarted.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/exchange.hpp"
#include "net/send_request.hpp"
#include "term/output.hpp"

namespace quillmar::commands {

struct EngineListening {
    std::vector<std::string> addresses;  // "127.0.0.1:21210", "[::1]:21210"
    // It listens, but nowhere that a request for the configured address reaches.
    bool elsewhere = false;
};

// Where process `pid` listens, judged against `configured` when there is
// one; nothing when the system cannot tell.
std::optional<EngineListening> engine_listening(std::uint32_t pid,
                                                const std::optional<net::Target>& configured);

// The addresses as one text: "127.0.0.1:21210, [::1]:21210".
std::string joined_addresses(const std::vector<std::string>& addresses);

// That the engine listens on `addresses` instead of the configured address,
// and what applies the configuration; without a line feed.
std::string listening_elsewhere_text(const std::vector<std::string>& addresses);

// After a refused connection, on a terminal: the error's context line says
// where the caller's engine listens instead, when it runs and listens only
// where a request for the configured address does not reach. Any other
// error, or standard error that is no terminal, leaves it as it is (nothing
// is asked of the system then).
void name_where_the_engine_listens(net::ExchangeError& error, const term::Output& output);

}  // namespace quillmar::commands
