// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <expected>
#include <string>

#include "net/exchange.hpp"
#include "net/request.hpp"
#include "term/output.hpp"

namespace quillmar::net {

// Reads the engine's host and port from the configuration file at `config_path`
// (on every call, so an address changed with `setup` applies at once; the file
// is verified again only when it changed since the last call), then exchanges
// `request` with the engine, within the limits the environment sets
// (QUILLMAR_MAX_ANSWER, QUILLMAR_TIMEOUT), and shows its answer in `form`
// (send_request_to). Returns the shown answer's status, or the error when
// nothing was shown: the configuration file's read error or the exchange's
// ("Request cancelled" when `cancelled` gave up waiting). A given
// `error_shown` receives the error text of a shown answer whose status is
// false.
[[nodiscard]] std::expected<bool, ExchangeError> send_request(
    const Request& request, term::Output& output, asio::io_context& io,
    const std::string& config_path, const CancelCheck& cancelled = {},
    AnswerForm form = AnswerForm::human, std::string* error_shown = nullptr);
[[nodiscard]] std::expected<bool, ExchangeError> send_request(
    const Request& request, term::Output& output, asio::io_context& io,
    const CancelCheck& cancelled = {}, AnswerForm form = AnswerForm::human,
    std::string* error_shown = nullptr);  // CONFIG_FILE

}  // namespace quillmar::net
