/*
 * Serves the engine over TCP with Asio, one request per connection. Server::listen binds the
 * acceptor and queues the first accept, and nothing is handled until Server::run lends its threads
 * to the io_context. Each accepted socket gets its own strand and a Connection, which reads a
 * line, passes it to the shared Engine, writes the answer and drains the socket until the client
 * closes or a deadline passes. Pending handlers hold the Connection alive, so it is freed once the
 * last of them is gone.
 */
#include "reference_engine/server.hpp"

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>
#include <thread>
#include <vector>

#include "reference_engine/messages.hpp"

// Only the error_code forms of Asio are used, so nothing here throws.

namespace quillmar::reference_engine {

namespace {

using asio::ip::tcp;

// After a failed accept (out of descriptors, say), wait before the next try.
constexpr std::chrono::milliseconds k_accept_pause{100};

// A peer whose address cannot be read, because it has already gone for instance, counts as remote.
Peer peer_of(const tcp::socket& socket) {
    asio::error_code ec;
    asio::ip::address address = socket.remote_endpoint(ec).address();
    if (ec) return Peer::remote;
    // An IPv4 client on an IPv6 socket shows up as a v4-mapped address, which is_loopback would
    // not recognize, so it is unwrapped first.
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return address.is_loopback() ? Peer::local : Peer::remote;
}

// One connection: read a line, answer it, let the client read the answer.
// Every handler runs on the connection's strand.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, Engine& engine, ServerLimits limits)
        : m_socket(std::move(socket)),
          m_deadline(m_socket.get_executor()),
          m_engine(engine),
          m_limits(limits) {}

    // Separate from the constructor because shared_from_this needs a shared_ptr that already owns
    // the object.
    void start() {
        arm(m_limits.read_deadline);
        // The extra byte is for the line feed: with max_line 10, ten characters and their line
        // feed fit, and an eleventh character gives not_found.
        asio::async_read_until(
            m_socket, asio::dynamic_buffer(m_line, m_limits.max_line + 1), '\n',
            [self = shared_from_this()](asio::error_code ec, std::size_t length) {
                self->on_line(ec, length);
            });
    }

private:
    void on_line(asio::error_code ec, std::size_t length) {
        if (ec == asio::error::not_found) {
            m_line = std::string();  // over the limit
            return answer(error_answer(external_utils::EngineErrorKind::InvalidRequest));
        }
        // A last line ended by the client's shutdown instead of a line feed still counts. For
        // "abc" the length becomes 4, as if the line feed were there, and the resize below keeps
        // all three characters. With nothing read, the length stays 0 and the connection closes.
        if (ec == asio::error::eof && !m_line.empty()) length = m_line.size() + 1;
        if (ec && ec != asio::error::eof) return close();
        if (length == 0) return close();
        // Drops the line feed and whatever was read after it, so further lines on the connection
        // are never answered.
        m_line.resize(length - 1);
        answer(m_engine.answer(m_line, peer_of(m_socket)));
    }

    void answer(std::string text) {
        // Replaces the read deadline. drain does not arm its own, so this one covers writing the
        // answer and waiting for the client to close.
        arm(m_limits.answer_deadline);
        m_answer = std::move(text) + '\n';
        asio::async_write(m_socket, asio::buffer(m_answer),
                          [self = shared_from_this()](asio::error_code ec, std::size_t) {
                              if (ec) return self->close();
                              self->m_socket.shutdown(tcp::socket::shutdown_send, ec);
                              self->drain();
                          });
    }

    // Reads until the client closes, so that unread request bytes do not make
    // the system reset the connection before the client has read the answer.
    void drain() {
        m_socket.async_read_some(asio::buffer(m_discard),
                                 [self = shared_from_this()](asio::error_code ec, std::size_t) {
                                     if (ec) return self->close();
                                     self->drain();
                                 });
    }

    // Setting a new expiry cancels the pending wait, whose handler then gets an error and leaves
    // the connection open.
    void arm(std::chrono::milliseconds limit) {
        m_deadline.expires_after(limit);
        m_deadline.async_wait([self = shared_from_this()](asio::error_code ec) {
            if (!ec) self->close();
        });
    }

    void close() {
        asio::error_code ignored;
        m_socket.close(ignored);
        // The waiting handler owns a reference to the connection, which would otherwise live on
        // until the deadline.
        m_deadline.cancel();
    }

    // Declared before m_deadline, which takes its executor, the strand, from it.
    tcp::socket m_socket;
    asio::steady_timer m_deadline;
    Engine& m_engine;
    const ServerLimits m_limits;
    // These buffers are members because the asynchronous operations use them after the starting
    // call has returned.
    std::string m_line;
    std::string m_answer;
    std::array<char, 4096> m_discard{};
};

// A literal address skips the resolver. For a name, only the first address found is used, and the
// lookup blocks.
std::expected<tcp::endpoint, std::string> endpoint_for(asio::io_context& io, std::string_view host,
                                                       std::uint16_t port) {
    asio::error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    if (!ec) return tcp::endpoint(literal, port);
    tcp::resolver resolver(io);
    const auto results = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec) return std::unexpected(ec.message());
    if (results.empty()) return std::unexpected(std::string(messages::HOST_WITHOUT_ADDRESS));
    return results.begin()->endpoint();
}

}  // namespace

struct Server::State {
    State(Engine& e, ServerLimits l) : engine(e), limits(l) {}

    void accept_next() {
        // The strand becomes the new socket's executor. One accept or one pause is outstanding at
        // a time, so the handlers never compete for the acceptor.
        acceptor.async_accept(
            asio::make_strand(io), [this](asio::error_code ec, tcp::socket socket) {
                if (ec == asio::error::operation_aborted) return;
                if (ec) {
                    pause.expires_after(k_accept_pause);
                    pause.async_wait([this](asio::error_code) { accept_next(); });
                    return;
                }
                std::make_shared<Connection>(std::move(socket), engine, limits)->start();
                accept_next();
            });
    }

    // Declared first, so it is built before the acceptor and timer that use it and destroyed after
    // them.
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer pause{io};
    Engine& engine;
    const ServerLimits limits;
};

Server::Server(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Server::~Server() = default;

std::expected<std::unique_ptr<Server>, std::string> Server::listen(std::string_view host,
                                                                   std::uint16_t port,
                                                                   Engine& engine,
                                                                   ServerLimits limits) {
    auto state = std::make_unique<State>(engine, limits);
    const auto endpoint = endpoint_for(state->io, host, port);
    if (!endpoint) return std::unexpected(messages::cannot_listen(host, port, endpoint.error()));
    asio::error_code ec;
    auto& acceptor = state->acceptor;
    acceptor.open(endpoint->protocol(), ec);
    // Has to precede bind to take effect. Each step runs only if the one before it succeeded, so
    // `ec` keeps the first error.
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(*endpoint, ec);
    if (ec == asio::error::address_in_use) {
        return std::unexpected(messages::port_in_use(host, port));
    }
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected(messages::cannot_listen(host, port, ec.message()));
    // The handler captures the State's address, which stays the same when the unique_ptr moves
    // into the Server.
    state->accept_next();
    return std::unique_ptr<Server>(new Server(std::move(state)));
}

// Asks the socket, so after listening on port 0 this is the port the system chose.
std::uint16_t Server::port() const {
    asio::error_code ec;
    return m_state->acceptor.local_endpoint(ec).port();
}

void Server::run(std::size_t threads) {
    std::vector<std::thread> helpers;
    // The calling thread is one of the workers: 4 starts three helpers, and 0 or 1 starts none.
    for (std::size_t i = 1; i < threads; ++i) {
        helpers.emplace_back([this] { m_state->io.run(); });
    }
    m_state->io.run();
    for (auto& helper : helpers)
        helper.join();
}

// Makes run return without waiting for open connections. The io_context stays stopped, so a later
// run would return at once.
void Server::stop() { m_state->io.stop(); }

}  // namespace quillmar::reference_engine
