// SPDX-License-Identifier: Apache-2.0
#pragma once

// One exchange with the engine over a fresh TCP connection: the request line
// out, one answer line back, the answer printed, the connection closed.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "net/exchange_limits.hpp"
#include "net/print_response.hpp"
#include "net/request.hpp"
#include "quillmar_external_utils/io_error.hpp"
#include "term/output.hpp"

namespace asio {
class io_context;
}

namespace quillmar::net {

inline constexpr std::string_view k_no_address_text = "could not resolve to any address";
inline constexpr std::string_view k_write_zero_text = external_utils::k_write_zero_text;
inline constexpr std::string_view k_cancelled_text = "Request cancelled";

// On a terminal, after a refused connection: the address tried, then this.
inline constexpr std::string_view k_nothing_listens_text = "Nothing listens on ";
inline constexpr std::string_view k_start_the_engine_text =
    "; start the engine with `quillmar hunt` (or `restart` in the console)";

// Asked while an exchange waits for the engine: true when the operator has
// given up waiting. An empty check never gives up.
using CancelCheck = std::function<bool()>;

// Why no exchange took place, for callers that act on the reason.
enum class ExchangeErrorKind {
    refused,    // nothing accepted the connection ("Connection refused")
    cancelled,  // the operator gave up waiting (k_cancelled_text)
    timed_out,  // QUILLMAR_TIMEOUT passed (timed_out_text)
    too_long,   // the answer outgrew its bound (answer_too_long_text)
    // Nothing was sent because the listener on this machine is not the
    // caller's own engine: worth saying wherever the caller prints.
    listener_refused,
    other,  // anything else; the text says what
};

// Why no exchange took place: its kind, and the `text` the caller may print.
struct ExchangeError {
    ExchangeErrorKind kind = ExchangeErrorKind::other;
    std::string text;
    // What a person at a terminal needs next (term::Output::err_context_line):
    // the address a refused connection tried, the configuration file that
    // could not be read. Empty when there is nothing to add.
    std::string context{};
};

// Prints the error's text, then its context on a terminal.
void print_error(const ExchangeError& error, term::Output& output);

// The host actually connected to: the listen-on-all address "0.0.0.0"
// (exactly) means this machine; any other text is used unchanged.
std::string_view connect_host(std::string_view host);

// Sends `request` to `host`:`port` and shows the answer in `form` (see
// show_answer: on standard error the engine's, or a made-up one when it sent
// nothing or nothing readable; or the engine's as one JSON line on standard
// output).
// A literal address is used directly, a name is looked up and each of its
// addresses tried in turn. On a connection that stays on this machine
// (however the address was written) nothing is sent unless the socket that
// accepted it is this user's or the superuser's.
// Returns what the printed answer showed, or the error when nothing was printed:
// the resolver's or the last connection attempt's text, "could not resolve
// to any address", the listener's refusal, "write zero", a read or write
// error's text, an answer longer than `limits` allow, the time-out, or
// "stream did not contain valid UTF-8". When `cancelled` says so while it
// connects, writes or waits for the answer, the connection is closed and the
// error is "Request cancelled".
[[nodiscard]] std::expected<ShownAnswer, ExchangeError> send_request_to(
    std::string_view host, std::uint16_t port, const Request& request, term::Output& output,
    asio::io_context& io, const CancelCheck& cancelled = {}, const ExchangeLimits& limits = {},
    AnswerForm form = AnswerForm::human);

// Who holds the listening end of an address, as far as this machine tells.
enum class ListenerOwner {
    this_user,    // the caller's own user
    superuser,    // root; the system account on Windows
    other_user,   // anyone else: requests are not sent to it
    unknown,      // a socket of this machine whose owner cannot be told
    not_checked,  // the connection left this machine: another machine cannot be asked
};

// What connecting to an address found.
struct ListenerProbe {
    bool listening = false;
    ListenerOwner owner = ListenerOwner::unknown;  // when listening
    // Not listening: why (the resolver's or the connection's error text);
    // another user's listener: the account, as the refusal of a request names it.
    std::string detail;
};

// Connects to `host`:`port` as send_request_to does, within `limits`' time,
// finds who accepted, and closes without sending a byte.
ListenerProbe probe_listener(std::string_view host, std::uint16_t port, asio::io_context& io,
                             const ExchangeLimits& limits = {});

}  // namespace quillmar::net
