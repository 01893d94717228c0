// SPDX-License-Identifier: Apache-2.0
#include "net/exchange.hpp"

#include <algorithm>
#include <array>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "listener_check.hpp"
#include "net/print_response.hpp"
#include "net/response.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "text/unicode.hpp"

// Only the error_code forms of Asio are used, with handlers that do not
// throw, so nothing here throws.

namespace quillmar::net {

namespace {

using asio::ip::tcp;

constexpr std::size_t k_read_buffer_size = 8192;
// How often a wait that may be cancelled asks whether it is.
constexpr std::chrono::milliseconds k_cancel_poll{50};

std::unexpected<ExchangeError> failure(std::string_view text,
                                       ExchangeErrorKind kind = ExchangeErrorKind::other) {
    return std::unexpected(ExchangeError{.kind = kind, .text = std::string(text)});
}

std::unexpected<ExchangeError> failure(const asio::error_code& ec) { return failure(ec.message()); }

[[nodiscard]] std::expected<std::vector<tcp::endpoint>, ExchangeError> resolve(
    asio::io_context& io, std::string_view host, std::uint16_t port) {
    asio::error_code ec;
    const asio::ip::address literal = asio::ip::make_address(host, ec);
    if (!ec) return std::vector<tcp::endpoint>{tcp::endpoint(literal, port)};

    // No address_configured filter: on a machine whose only interface is the
    // loopback it would hide the addresses of localhost.
    tcp::resolver resolver(io);
    const auto results =
        resolver.resolve(host, std::to_string(port), tcp::resolver::numeric_service, ec);
    if (ec) return failure(ec);
    std::vector<tcp::endpoint> endpoints(results.begin(), results.end());
    if (endpoints.empty()) return failure(k_no_address_text);
    return endpoints;
}

// What a socket operation ended with.
struct Completion {
    asio::error_code error;
    std::size_t bytes = 0;
};

// The socket of one exchange, its operations waited for one at a time on
// `io`. A wait that `cancelled` gives up, or that reaches the time limit,
// closes the socket, which ends the operation.
class ExchangeSocket {
public:
    using Clock = std::chrono::steady_clock;

    ExchangeSocket(asio::io_context& io, const CancelCheck& cancelled,
                   std::optional<std::chrono::seconds> timeout)
        : m_io(io), m_socket(io), m_cancelled(cancelled), m_timeout(timeout) {
        if (timeout) m_deadline = Clock::now() + *timeout;
    }

    tcp::socket& socket() { return m_socket; }

    // With nothing to give up for, the operations simply block: a piped
    // console then makes the system calls a bare client makes, without the
    // event loop's registrations and wake-ups around each one.
    bool blocking() const { return !m_cancelled && !m_deadline; }

    // Starts the operation with `start(handler)` and waits for its end;
    // "Request cancelled" or the time-out's text once given up.
    template <class Start>
    std::expected<Completion, ExchangeError> wait(Start start) {
        bool done = false;
        Completion completion;
        start([&](const asio::error_code& error, std::size_t bytes) {
            done = true;
            completion = {error, bytes};
        });
        m_io.restart();
        // The handler above sets `done`, through the reference it captures.
        while (!done) {  // NOLINT(bugprone-infinite-loop)
            // Once given up, the closed socket's handler is due at once.
            if (m_gave_up || (!m_cancelled && !m_deadline)) {
                m_io.run_one();
                continue;
            }
            Clock::time_point until = m_cancelled ? Clock::now() + k_cancel_poll : *m_deadline;
            if (m_deadline) until = std::min(until, *m_deadline);
            m_io.run_one_until(until);
            if (done) continue;
            if (m_cancelled && m_cancelled()) {
                give_up(
                    {.kind = ExchangeErrorKind::cancelled, .text = std::string(k_cancelled_text)});
            } else if (m_deadline && Clock::now() >= *m_deadline) {
                give_up({.kind = ExchangeErrorKind::timed_out, .text = timed_out_text(*m_timeout)});
            }
        }
        if (m_gave_up) return std::unexpected(*m_gave_up);
        return completion;
    }

private:
    void give_up(ExchangeError why) {
        m_gave_up = std::move(why);
        asio::error_code ignored;
        m_socket.close(ignored);
    }

    asio::io_context& m_io;
    tcp::socket m_socket;
    const CancelCheck& m_cancelled;
    std::optional<std::chrono::seconds> m_timeout;
    std::optional<Clock::time_point> m_deadline;
    std::optional<ExchangeError> m_gave_up;  // why, once given up
};

// The connected socket's two ends as the system holds them. The address
// asked for may be a spelling of this machine ("::", "0", "0x0") that the
// system reached as loopback, so only these say where the request goes.
[[nodiscard]] std::expected<ConnectedEnds, ExchangeError> connected_ends(ExchangeSocket& socket) {
    asio::error_code ec;
    const tcp::endpoint peer = socket.socket().remote_endpoint(ec);
    if (ec) return failure(ec);
    const tcp::endpoint local = socket.socket().local_endpoint(ec);
    if (ec) return failure(ec);
    return ConnectedEnds{peer, local};
}

// Keeps the first connection that succeeds; else the last attempt's error.
[[nodiscard]] std::expected<void, ExchangeError> connect(
    ExchangeSocket& socket, const std::vector<tcp::endpoint>& endpoints) {
    asio::error_code ec;
    if (socket.blocking()) {
        asio::connect(socket.socket(), endpoints, ec);
    } else {
        const auto done = socket.wait([&](auto handler) {
            asio::async_connect(socket.socket(), endpoints,
                                [handler](const asio::error_code& error, const tcp::endpoint&) {
                                    handler(error, 0);
                                });
        });
        if (!done) return std::unexpected(done.error());
        ec = done->error;
    }
    if (ec == asio::error::connection_refused) {
        // Every address was tried in turn; the last one refused.
        return std::unexpected(ExchangeError{.kind = ExchangeErrorKind::refused,
                                             .text = ec.message(),
                                             .context = std::string(k_nothing_listens_text) +
                                                        address_text(endpoints.back()) +
                                                        std::string(k_start_the_engine_text)});
    }
    if (ec) return failure(ec);
    return {};
}

[[nodiscard]] std::expected<void, ExchangeError> write_all(ExchangeSocket& socket,
                                                           std::string_view bytes) {
    if (socket.blocking()) {
        asio::error_code ec;
        asio::write(socket.socket(), asio::buffer(bytes), ec);
        if (ec) return failure(ec);
        return {};
    }
    while (!bytes.empty()) {
        const auto written = socket.wait(
            [&](auto handler) { socket.socket().async_write_some(asio::buffer(bytes), handler); });
        if (!written) return std::unexpected(written.error());
        if (written->error) return failure(written->error);
        if (written->bytes == 0) return failure(k_write_zero_text);
        bytes.remove_prefix(written->bytes);
    }
    return {};
}

// Bytes up to and including the first line feed, or to the end of the
// stream; whatever follows the line feed is dropped. More than `max_answer`
// bytes before the line feed are not read further.
std::expected<std::string, ExchangeError> read_line(ExchangeSocket& socket,
                                                    std::uint64_t max_answer) {
    std::string line;
    std::array<char, k_read_buffer_size> buffer;
    for (;;) {
        std::expected<Completion, ExchangeError> read;
        if (socket.blocking()) {
            read.emplace();
            read->bytes = socket.socket().read_some(asio::buffer(buffer), read->error);
        } else {
            read = socket.wait([&](auto handler) {
                socket.socket().async_read_some(asio::buffer(buffer), handler);
            });
        }
        if (!read) return std::unexpected(read.error());
        const asio::error_code& ec = read->error;
        const std::string_view chunk(buffer.data(), read->bytes);
        const auto end = chunk.find('\n');
        const std::size_t content = end == std::string_view::npos ? chunk.size() : end;
        if (content > max_answer - std::min<std::uint64_t>(line.size(), max_answer)) {
            return failure(answer_too_long_text(max_answer), ExchangeErrorKind::too_long);
        }
        if (end != std::string_view::npos) {
            line.append(chunk.substr(0, end + 1));
            return line;
        }
        line.append(chunk);
        if (ec == asio::error::eof) return line;
        if (ec) return failure(ec);
    }
}

}  // namespace

void print_error(const ExchangeError& error, term::Output& output) {
    output.err_line(output.outside_text(term::Stream::err, error.text));
    output.err_context_line(error.context);
}

std::string_view connect_host(std::string_view host) {
    return host == external_utils::DEFAULT_HOST ? external_utils::LOCAL_HOST : host;
}

std::expected<ShownAnswer, ExchangeError> send_request_to(
    std::string_view host, std::uint16_t port, const Request& request, term::Output& output,
    asio::io_context& io, const CancelCheck& cancelled, const ExchangeLimits& limits,
    AnswerForm form) {
    const auto endpoints = resolve(io, connect_host(host), port);
    if (!endpoints) return std::unexpected(endpoints.error());
    ExchangeSocket socket(io, cancelled, limits.timeout);
    if (auto connected = connect(socket, *endpoints); !connected) {
        return std::unexpected(connected.error());
    }
    const auto ends = connected_ends(socket);
    if (!ends) return std::unexpected(ends.error());
    if (auto own = check_listener(*ends); !own) return std::unexpected(own.error());
    if (auto written = write_all(socket, request_text(request) + '\n'); !written) {
        return std::unexpected(written.error());
    }
    auto line = read_line(socket, limits.max_answer);
    if (!line) return std::unexpected(line.error());
    if (!text::is_valid_utf8(*line)) return failure(text::k_invalid_utf8_text);

    return show_answer(*line, form, output);
}

ListenerProbe probe_listener(std::string_view host, std::uint16_t port, asio::io_context& io,
                             const ExchangeLimits& limits) {
    const auto endpoints = resolve(io, connect_host(host), port);
    if (!endpoints) return {.listening = false, .detail = endpoints.error().text};
    const CancelCheck never_cancelled;  // the socket keeps a reference to it
    ExchangeSocket socket(io, never_cancelled, limits.timeout);
    if (auto connected = connect(socket, *endpoints); !connected) {
        return {.listening = false, .detail = connected.error().text};
    }
    const auto ends = connected_ends(socket);
    if (!ends) return {.listening = false, .detail = ends.error().text};
    FoundOwner found = listener_owner(*ends);
    return {.listening = true, .owner = found.owner, .detail = std::move(found.account)};
}

}  // namespace quillmar::net
