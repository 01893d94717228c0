// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "net/exchange.hpp"
#include "net/request.hpp"
#include "term/output.hpp"

namespace quillmar::net {

// Where a request goes: the host as written (a name or a literal address)
// and the port.
struct Target {
    std::string host;
    std::uint16_t port = 0;

    bool operator==(const Target&) const = default;
};

// "host:port", an IPv6 literal in brackets ("[::1]:21210").
std::string shown_address(const Target& target);

// An exchange with an address the operator chose (--host, --port) failed:
// a refused connection names that address, and no advice to start this
// machine's engine follows.
void tell_chosen_target(ExchangeError& error, const Target& target);

// The address an operator chose for one run (--host, --port): a part left
// out is the configuration file's, or the default when the file cannot be
// read. Never fails.
Target chosen_target(const std::optional<std::string>& host,
                     const std::optional<std::uint16_t>& port);

// The engine's address as the configuration file at `config_path` gives it,
// read on every call (so an address changed with `setup` applies at once;
// the file is verified again only when it changed since the last call).
// Fails with the file's read error, and the file's context for a person.
[[nodiscard]] std::expected<Target, ExchangeError> configured_target(
    const std::string& config_path);
[[nodiscard]] std::expected<Target, ExchangeError> configured_target();  // CONFIG_FILE

// Exchanges `request` with the engine at `target`, within the limits the
// environment sets (QUILLMAR_MAX_ANSWER, QUILLMAR_TIMEOUT), and shows its
// answer in `form` (send_request_to). Returns what the shown answer said, or
// the error when nothing was shown ("Request cancelled" when `cancelled`
// gave up waiting).
[[nodiscard]] std::expected<ShownAnswer, ExchangeError> send_request(
    const Request& request, term::Output& output, asio::io_context& io, const Target& target,
    const CancelCheck& cancelled = {}, AnswerForm form = AnswerForm::human);

// The same to the configured_target() of the moment; fails with its error
// when the configuration file cannot be read.
[[nodiscard]] std::expected<ShownAnswer, ExchangeError> send_request(
    const Request& request, term::Output& output, asio::io_context& io,
    const CancelCheck& cancelled = {}, AnswerForm form = AnswerForm::human);

}  // namespace quillmar::net
