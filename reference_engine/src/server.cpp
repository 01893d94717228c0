#include "reference_engine/server.hpp"

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/write.hpp>
#include <thread>
#include <vector>

#include "platform/connections.hpp"
#include "platform/files.hpp"
#include "reference_engine/messages.hpp"
#include "reference_engine/worker_pool.hpp"

// Only the error_code forms of Asio are used, so nothing here throws.

namespace quillmar::reference_engine {

namespace {

using asio::ip::tcp;

// After a failed accept (out of descriptors, say), wait before the next try.
constexpr std::chrono::milliseconds k_accept_pause{100};
constexpr std::size_t k_most_hash_threads = 2;

std::size_t hash_threads(const ServerLimits& limits) {
    if (limits.hash_threads != 0) return limits.hash_threads;
    const std::uint64_t processors = platform::logical_processor_count();
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>(processors - 1, 1, k_most_hash_threads));
}

asio::ip::address unmapped(asio::ip::address address) {
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
    }
    return address;
}

platform::SocketAddress socket_address(const tcp::endpoint& endpoint) {
    platform::SocketAddress out;
    out.port = endpoint.port();
    if (endpoint.address().is_v4()) {
        const auto bytes = endpoint.address().to_v4().to_bytes();
        std::copy(bytes.begin(), bytes.end(), out.bytes.begin());
    } else {
        const auto bytes = endpoint.address().to_v6().to_bytes();
        std::copy(bytes.begin(), bytes.end(), out.bytes.begin());
        out.v6 = true;
    }
    return out;
}

// Commands without credentials are for the engine's own user (or root), so a
// loopback address is not enough: the connecting socket's owner must be one.
Peer peer_of(const tcp::socket& socket) {
    asio::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec || !unmapped(remote.address()).is_loopback()) return Peer::remote;
    const tcp::endpoint local = socket.local_endpoint(ec);
    if (ec) return Peer::remote;
    switch (platform::owner_of_connection(socket_address(remote), socket_address(local))) {
        case platform::ConnectionOwner::this_user:
        case platform::ConnectionOwner::superuser: return Peer::local;
        case platform::ConnectionOwner::other_user:
        case platform::ConnectionOwner::unknown: return Peer::remote;
    }
    return Peer::remote;
}

std::string address_of(const tcp::socket& socket) {
    asio::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    return ec ? std::string() : unmapped(remote.address()).to_string();
}

// What the connections share: the engine, the hashing threads and the
// throttle of each peer address.
struct Services {
    Engine& engine;
    const ServerLimits limits;
    PeerThrottle& throttle;
    WorkerPool& hashing;
};

// One connection: read a line, answer it, let the client read the answer.
// Every handler runs on the connection's strand.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, Services& services)
        : m_socket(std::move(socket)),
          m_deadline(m_socket.get_executor()),
          m_pause(m_socket.get_executor()),
          m_services(services) {}

    void start() {
        arm(m_services.limits.read_deadline);
        asio::async_read_until(
            m_socket, asio::dynamic_buffer(m_line, m_services.limits.max_line + 1), '\n',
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
        if (ec == asio::error::eof && !m_line.empty()) length = m_line.size() + 1;
        if (ec && ec != asio::error::eof) return close();
        if (length == 0) return close();
        m_line.resize(length - 1);
        auto prepared = m_services.engine.prepare(m_line, [this] { return peer_of(m_socket); });
        if (auto* now = std::get_if<std::string>(&prepared)) return answer(std::move(*now));
        hash(std::move(std::get<PendingRequest>(prepared)));
    }

    // The work is bounded (the queue, the peer's share, the longest delay), so
    // no deadline runs while it is done.
    void hash(PendingRequest request) {
        m_deadline.cancel();
        auto admission = m_services.throttle.admit(address_of(m_socket));
        if (!admission) return answer(busy());
        m_admission.emplace(std::move(*admission));
        const bool queued =
            m_services.hashing.try_post([self = shared_from_this(), request = std::move(request)] {
                FinishedRequest finished = self->m_services.engine.finish(request);
                asio::post(self->m_socket.get_executor(),
                           [self, finished = std::move(finished)]() mutable {
                               self->on_finished(std::move(finished));
                           });
            });
        if (!queued) {
            m_admission.reset();
            answer(busy());
        }
    }

    // Wrong credentials from an address that keeps sending them are answered
    // only after the throttle's delay; its place is held meanwhile.
    void on_finished(FinishedRequest finished) {
        PeerThrottle& throttle = m_services.throttle;
        const std::string& address = m_admission->address();
        std::chrono::milliseconds delay{0};
        if (finished.credentials == CredentialCheck::failed) {
            delay = throttle.record_failure(address, PeerThrottle::Clock::now());
        } else if (finished.credentials == CredentialCheck::passed) {
            throttle.record_success(address);
        }
        if (delay.count() == 0) return answer(std::move(finished.answer));
        m_pause.expires_after(delay);
        m_pause.async_wait([self = shared_from_this(), text = std::move(finished.answer)](
                               asio::error_code) mutable { self->answer(std::move(text)); });
    }

    static std::string busy() { return error_answer(Refusal(std::string(messages::k_busy))); }

    void answer(std::string text) {
        arm(m_services.limits.answer_deadline);
        m_answer = std::move(text) + '\n';
        asio::async_write(m_socket, asio::buffer(m_answer),
                          [self = shared_from_this()](asio::error_code ec, std::size_t) {
                              self->m_admission.reset();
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

    void arm(std::chrono::milliseconds limit) {
        m_deadline.expires_after(limit);
        m_deadline.async_wait([self = shared_from_this()](asio::error_code ec) {
            if (!ec) self->close();
        });
    }

    void close() {
        asio::error_code ignored;
        m_socket.close(ignored);
        m_deadline.cancel();
    }

    tcp::socket m_socket;
    asio::steady_timer m_deadline;
    asio::steady_timer m_pause;
    Services& m_services;
    std::optional<PeerThrottle::Admission> m_admission;
    std::string m_line;
    std::string m_answer;
    std::array<char, 4096> m_discard{};
};

std::expected<tcp::endpoint, std::string> endpoint_for(asio::io_context& io, std::string_view host,
                                                       std::uint16_t port) {
    asio::error_code ec;
    const auto literal = asio::ip::make_address(host, ec);
    if (!ec) return tcp::endpoint(literal, port);
    tcp::resolver resolver(io);
    const auto results = resolver.resolve(
        host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec) return std::unexpected(ec.message());
    if (results.empty()) return std::unexpected(std::string(messages::k_host_without_address));
    return results.begin()->endpoint();
}

}  // namespace

// Destroyed in reverse order: the hashing threads first (their waiting jobs
// hold connections, whose sockets need the I/O context), the throttle last
// (connections give their places back to it).
struct Server::State {
    State(Engine& engine, ServerLimits limits)
        : throttle(limits.peers),
          hashing(hash_threads(limits), limits.hash_queue),
          services{engine, limits, throttle, hashing} {}

    void accept_next() {
        acceptor.async_accept(
            asio::make_strand(io), [this](asio::error_code ec, tcp::socket socket) {
                if (ec == asio::error::operation_aborted) return;
                if (ec) {
                    pause.expires_after(k_accept_pause);
                    pause.async_wait([this](asio::error_code) { accept_next(); });
                    return;
                }
                std::make_shared<Connection>(std::move(socket), services)->start();
                accept_next();
            });
    }

    PeerThrottle throttle;
    asio::io_context io;
    tcp::acceptor acceptor{io};
    asio::steady_timer pause{io};
    WorkerPool hashing;
    Services services;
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
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(*endpoint, ec);
    if (ec == asio::error::address_in_use) {
        return std::unexpected(messages::port_in_use(host, port));
    }
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) return std::unexpected(messages::cannot_listen(host, port, ec.message()));
    state->accept_next();
    return std::unique_ptr<Server>(new Server(std::move(state)));
}

std::uint16_t Server::port() const {
    asio::error_code ec;
    return m_state->acceptor.local_endpoint(ec).port();
}

void Server::run(std::size_t threads) {
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < threads; ++i) {
        helpers.emplace_back([this] { m_state->io.run(); });
    }
    m_state->io.run();
    for (auto& helper : helpers)
        helper.join();
}

void Server::stop() { m_state->io.stop(); }

}  // namespace quillmar::reference_engine
