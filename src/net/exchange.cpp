#include "net/exchange.hpp"

#include <array>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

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

std::unexpected<ExchangeError> failure(std::string_view text) {
    return std::unexpected(ExchangeError{std::string(text)});
}

std::unexpected<ExchangeError> failure(const asio::error_code& ec) { return failure(ec.message()); }

std::expected<std::vector<tcp::endpoint>, ExchangeError> resolve(asio::io_context& io,
                                                                 std::string_view host,
                                                                 std::uint16_t port) {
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
// `io`. A wait that `cancelled` gives up closes the socket, which ends the
// operation.
class ExchangeSocket {
public:
    ExchangeSocket(asio::io_context& io, const CancelCheck& cancelled)
        : m_io(io), m_socket(io), m_cancelled(cancelled) {}

    tcp::socket& socket() { return m_socket; }

    // Starts the operation with `start(handler)` and waits for its end;
    // "Request cancelled" once given up.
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
            if (!m_cancelled) {
                m_io.run_one();
                continue;
            }
            m_io.run_one_for(k_cancel_poll);
            if (!done && !m_gave_up && m_cancelled()) {
                m_gave_up = true;
                asio::error_code ignored;
                m_socket.close(ignored);
            }
        }
        if (m_gave_up) return failure(k_cancelled_text);
        return completion;
    }

private:
    asio::io_context& m_io;
    tcp::socket m_socket;
    const CancelCheck& m_cancelled;
    bool m_gave_up = false;
};

// Keeps the first connection that succeeds; else the last attempt's error.
std::expected<void, ExchangeError> connect(ExchangeSocket& socket,
                                           const std::vector<tcp::endpoint>& endpoints) {
    const auto done = socket.wait([&](auto handler) {
        asio::async_connect(
            socket.socket(), endpoints,
            [handler](const asio::error_code& error, const tcp::endpoint&) { handler(error, 0); });
    });
    if (!done) return std::unexpected(done.error());
    if (done->error) return failure(done->error);
    return {};
}

std::expected<void, ExchangeError> write_all(ExchangeSocket& socket, std::string_view bytes) {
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
// stream; whatever follows the line feed is dropped.
std::expected<std::string, ExchangeError> read_line(ExchangeSocket& socket) {
    std::string line;
    std::array<char, k_read_buffer_size> buffer;
    for (;;) {
        const auto read = socket.wait(
            [&](auto handler) { socket.socket().async_read_some(asio::buffer(buffer), handler); });
        if (!read) return std::unexpected(read.error());
        const asio::error_code& ec = read->error;
        const std::string_view chunk(buffer.data(), read->bytes);
        if (const auto end = chunk.find('\n'); end != std::string_view::npos) {
            line.append(chunk.substr(0, end + 1));
            return line;
        }
        line.append(chunk);
        if (ec == asio::error::eof) return line;
        if (ec) return failure(ec);
    }
}

}  // namespace

std::string_view connect_host(std::string_view host) {
    return host == external_utils::DEFAULT_HOST ? external_utils::LOCAL_HOST : host;
}

std::expected<bool, ExchangeError> send_request_to(std::string_view host, std::uint16_t port,
                                                   const Request& request, term::Output& output,
                                                   asio::io_context& io,
                                                   const CancelCheck& cancelled) {
    const auto endpoints = resolve(io, connect_host(host), port);
    if (!endpoints) return std::unexpected(endpoints.error());
    ExchangeSocket socket(io, cancelled);
    if (auto connected = connect(socket, *endpoints); !connected) {
        return std::unexpected(connected.error());
    }
    if (auto written = write_all(socket, request_text(request) + '\n'); !written) {
        return std::unexpected(written.error());
    }
    auto line = read_line(socket);
    if (!line) return std::unexpected(line.error());
    if (!text::is_valid_utf8(*line)) return failure(text::k_invalid_utf8_text);

    const Response response = interpret_answer(*line);  // its payload points into the line
    print_response(response, output);
    return response.status;
}

}  // namespace quillmar::net
