#include "net/exchange.hpp"

#include <array>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <string>
#include <utility>
#include <vector>

#include "net/print_response.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "net/response.hpp"
#include "text/unicode.hpp"

// Only the error_code overloads of Asio are used, so nothing here throws.

namespace quillmar::net {

namespace {

using asio::ip::tcp;

constexpr std::size_t k_read_buffer_size = 8192;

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
    if (endpoints.empty()) return failure(NO_ADDRESS_TEXT);
    return endpoints;
}

// Keeps the first connection that succeeds; else the last attempt's error.
std::expected<tcp::socket, ExchangeError> connect(asio::io_context& io,
                                                  const std::vector<tcp::endpoint>& endpoints) {
    tcp::socket socket(io);
    asio::error_code ec;
    asio::connect(socket, endpoints, ec);
    if (ec) return failure(ec);
    return socket;
}

std::expected<void, ExchangeError> write_all(tcp::socket& socket, std::string_view bytes) {
    while (!bytes.empty()) {
        asio::error_code ec;
        const std::size_t written = socket.write_some(asio::buffer(bytes), ec);
        if (ec) return failure(ec);
        if (written == 0) return failure(WRITE_ZERO_TEXT);
        bytes.remove_prefix(written);
    }
    return {};
}

// Bytes up to and including the first line feed, or to the end of the
// stream; whatever follows the line feed is dropped.
std::expected<std::string, ExchangeError> read_line(tcp::socket& socket) {
    std::string line;
    std::array<char, k_read_buffer_size> buffer;
    for (;;) {
        asio::error_code ec;
        const std::size_t received = socket.read_some(asio::buffer(buffer), ec);
        const std::string_view chunk(buffer.data(), received);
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
                                                   asio::io_context& io) {
    const auto endpoints = resolve(io, connect_host(host), port);
    if (!endpoints) return std::unexpected(endpoints.error());
    auto socket = connect(io, *endpoints);
    if (!socket) return std::unexpected(socket.error());

    if (auto written = write_all(*socket, request_text(request) + '\n'); !written) {
        return std::unexpected(written.error());
    }
    auto line = read_line(*socket);
    if (!line) return std::unexpected(line.error());
    if (!text::is_valid_utf8(*line)) return failure(text::INVALID_UTF8_TEXT);

    const Response response = interpret_answer(*line);  // its payload points into the line
    print_response(response, output);
    return response.status;
}

}  // namespace quillmar::net
