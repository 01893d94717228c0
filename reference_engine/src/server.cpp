// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/server.hpp"

#include <array>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/v6_only.hpp>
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
#include "reference_engine/peer_key.hpp"
#include "reference_engine/worker_pool.hpp"

// Only the error_code forms of Asio are used, so nothing here throws.

namespace quillmar::reference_engine {

namespace {

using asio::ip::tcp;

// After a failed accept (out of descriptors, say), wait before the next try.
constexpr std::chrono::milliseconds k_accept_pause{100};
constexpr std::size_t k_most_hash_threads = 2;
// The most bytes taken from the system at once for a request line.
constexpr std::size_t k_read_chunk = 64 * 1024;

std::size_t hash_threads(const ServerLimits& limits) {
    if (limits.hash_threads != 0) return limits.hash_threads;
    const std::uint64_t processors = platform::logical_processor_count();
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>(processors - 1, 1, k_most_hash_threads));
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

// Who is connecting, told once when the connection is accepted. Commands
// without credentials are for the engine's own user (or root), so a loopback
// address is not enough: the connecting socket's owner must be one.
struct PeerInfo {
    std::string key;  // see peer_key.hpp
    Peer peer = Peer::remote;
    bool unknown_owner = false;  // a loopback peer whose socket's owner was not found
};

PeerInfo identify(const tcp::socket& socket) {
    asio::error_code ec;
    const tcp::endpoint remote = socket.remote_endpoint(ec);
    if (ec) return {"unknown", Peer::remote};
    const tcp::endpoint local = socket.local_endpoint(ec);
    const platform::SocketAddress address = socket_address(remote);
    if (ec || !is_loopback(address)) return {peer_key(address, {}), Peer::remote};
    const platform::ConnectionUser user =
        platform::user_of_connection(address, socket_address(local));
    const bool owner = user.owner == platform::ConnectionOwner::this_user ||
                       user.owner == platform::ConnectionOwner::superuser;
    return {peer_key(address, user.user), owner ? Peer::local : Peer::remote,
            user.owner == platform::ConnectionOwner::unknown};
}

std::string lines_full() { return error_answer(Refusal(std::string(messages::k_lines_full))); }

// What the connections share: the engine, the hashing threads, the throttle
// of each peer and the budget for unfinished lines.
struct Services {
    Engine& engine;
    const ServerLimits limits;
    PeerThrottle& throttle;
    WorkerPool& hashing;
    LineBudget& lines;
};

// One connection: read a line, answer it, let the client read the answer.
// Every handler runs on the connection's strand. The line is read as it
// comes, each piece paid for from the shared budget before it is stored.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, Services& services, PeerInfo peer, ConnectionCounts::Place place)
        : m_socket(std::move(socket)),
          m_deadline(m_socket.get_executor()),
          m_pause(m_socket.get_executor()),
          m_services(services),
          m_peer(std::move(peer)),
          m_place(std::move(place)),
          m_share(services.lines, m_peer.peer == Peer::local) {}

    void start() {
        asio::error_code ec;
        m_socket.non_blocking(true, ec);
        if (ec) return close();
        arm(m_services.limits.read_deadline);
        read_more();
    }

private:
    // Waits until bytes (or the end) can be read, so that an idle connection
    // holds no buffer.
    void read_more() {
        m_socket.async_wait(tcp::socket::wait_read,
                            [self = shared_from_this()](asio::error_code ec) {
                                if (ec) return self->close();
                                self->on_readable();
                            });
    }

    void on_readable() {
        const std::size_t max_line = m_services.limits.max_line;
        asio::error_code ec;
        const std::size_t waiting = m_socket.available(ec);
        // One byte past the cap is enough to know the line is too long.
        const std::size_t wanted = std::min(
            {std::max<std::size_t>(waiting, 1), k_read_chunk, max_line + 1 - m_line.size()});
        const std::size_t old_size = m_line.size();
        if (!make_room(old_size + wanted)) return refuse(lines_full());
        m_line.resize(old_size + wanted);
        const std::size_t got =
            m_socket.read_some(asio::buffer(m_line.data() + old_size, wanted), ec);
        m_line.resize(old_size + got);
        if (ec == asio::error::would_block) return read_more();
        if (ec == asio::error::eof) {
            if (m_line.empty()) return close();
            return on_line(m_line.size());  // the end of the stream ends the line
        }
        if (ec) return close();
        const std::size_t feed = m_line.find('\n', old_size);
        if (feed != std::string::npos) return on_line(feed);
        if (m_line.size() > max_line) {
            return refuse(error_answer(Refusal(messages::line_too_long(max_line))));
        }
        read_more();
    }

    // Room for `size` bytes of line, paid for first; false when the budget
    // cannot pay. The capacity is set here, not by the string's own growth,
    // so that what is paid is what is held.
    bool make_room(std::size_t size) {
        if (size <= m_line.capacity()) return true;
        const std::size_t capacity =
            std::min(std::max(size, 2 * m_line.capacity()), m_services.limits.max_line + 1);
        if (!m_share.resize(capacity)) return false;
        std::string bigger;
        bigger.reserve(capacity);
        bigger.append(m_line);
        m_line.swap(bigger);
        return true;
    }

    // Some systems (wine among them) list a new connection's owner only a
    // moment after it is accepted: one not found then is looked for again
    // once its request has come.
    Peer local_or_remote() {
        if (m_peer.unknown_owner) {
            m_peer.peer = identify(m_socket).peer;
            m_peer.unknown_owner = false;
        }
        return m_peer.peer;
    }

    // Lets the line and its part of the budget go, and answers `text`.
    void refuse(std::string text) {
        m_line = std::string();
        m_share.release();
        answer(std::move(text));
    }

    void on_line(std::size_t length) {
        m_line.resize(length);
        auto prepared = m_services.engine.prepare(m_line, [this] { return local_or_remote(); });
        m_line = std::string();
        m_share.release();
        if (auto* now = std::get_if<std::string>(&prepared)) return answer(std::move(*now));
        hash(std::move(std::get<PendingRequest>(prepared)));
    }

    // The work is bounded (the queue, the peer's share, the longest delay), so
    // no deadline runs while it is done.
    void hash(PendingRequest request) {
        m_deadline.cancel();
        auto admission = m_services.throttle.admit(m_peer.key);
        if (!admission) return answer_busy();
        m_admission.emplace(std::move(*admission));
        const bool queued = m_services.hashing.try_post(
            m_peer.key,
            [self = shared_from_this(), request = std::move(request)] {
                FinishedRequest finished = self->m_services.engine.finish(request);
                asio::post(self->m_socket.get_executor(),
                           [self, finished = std::move(finished)]() mutable {
                               self->on_finished(std::move(finished));
                           });
            },
            m_peer.peer == Peer::local);
        if (!queued) {
            m_admission.reset();
            answer_busy();
        }
    }

    // Wrong credentials from a peer that keeps sending them are answered
    // only after the throttle's delay; its place is held meanwhile.
    void on_finished(FinishedRequest finished) {
        PeerThrottle& throttle = m_services.throttle;
        std::chrono::milliseconds delay{0};
        if (finished.credentials == CredentialCheck::failed) {
            delay = throttle.record_failure(m_peer.key, PeerThrottle::Clock::now());
        } else if (finished.credentials == CredentialCheck::passed) {
            throttle.record_success(m_peer.key);
        }
        if (delay.count() == 0) return answer(std::move(finished.answer));
        m_pause.expires_after(delay);
        m_pause.async_wait([self = shared_from_this(), text = std::move(finished.answer)](
                               asio::error_code) mutable { self->answer(std::move(text)); });
    }

    static std::string busy() { return error_answer(Refusal(std::string(messages::k_busy))); }

    // A peer with its share in progress is told to wait only after a pause,
    // as long as its latest wrong credentials were held back: its threads
    // wait instead of asking again at once, and take no processor time from
    // the checks of others.
    void answer_busy() {
        m_pause.expires_after(
            m_services.throttle.busy_delay(m_peer.key, PeerThrottle::Clock::now()));
        m_pause.async_wait([self = shared_from_this()](asio::error_code) { self->answer(busy()); });
    }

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
        m_socket.async_wait(tcp::socket::wait_read,
                            [self = shared_from_this()](asio::error_code ec) {
                                std::array<char, 4096> discard;
                                if (!ec) self->m_socket.read_some(asio::buffer(discard), ec);
                                if (ec && ec != asio::error::would_block) return self->close();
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
    PeerInfo m_peer;
    ConnectionCounts::Place m_place;
    LineBudget::Share m_share;
    std::optional<PeerThrottle::Admission> m_admission;
    std::string m_line;
    std::string m_answer;
};

[[nodiscard]] std::expected<tcp::endpoint, std::string> endpoint_for(asio::io_context& io,
                                                                     std::string_view host,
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

// Opens, binds and listens; the error as the system gives it.
asio::error_code open_acceptor(tcp::acceptor& acceptor, const tcp::endpoint& endpoint) {
    asio::error_code ec;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec && endpoint.address().is_v6()) acceptor.set_option(asio::ip::v6_only(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        asio::error_code ignored;
        acceptor.close(ignored);
    }
    return ec;
}

}  // namespace

// Destroyed in reverse order: the hashing threads first (their waiting jobs
// hold connections, whose sockets need the I/O context), then the listeners
// and the I/O context with the connections it still holds, the throttle and
// the limits last (connections give their places back to them).
struct Server::State {
    State(Engine& engine, ServerLimits limits)
        : throttle(limits.peers),
          counts(limits.connections),
          lines(limits.line_budget, limits.line_budget_reserve),
          hashing(hash_threads(limits), limits.hash_queue),
          services{engine, limits, throttle, hashing, lines} {}

    struct Listener {
        explicit Listener(asio::io_context& io) : acceptor(io), pause(io) {}
        tcp::acceptor acceptor;
        asio::steady_timer pause;  // after a failed accept
    };

    void accept_next(Listener& listener) {
        listener.acceptor.async_accept(
            asio::make_strand(io), [this, &listener](asio::error_code ec, tcp::socket socket) {
                if (ec == asio::error::operation_aborted) return;
                if (ec) {
                    listener.pause.expires_after(k_accept_pause);
                    listener.pause.async_wait(
                        [this, &listener](asio::error_code) { accept_next(listener); });
                    return;
                }
                accept_next(listener);
                admit(std::move(socket));
            });
    }

    // Beyond its places a connection is closed at once: left in the backlog,
    // it would hold the owner's next connection up behind it.
    void admit(tcp::socket socket) {
        PeerInfo peer = identify(socket);
        auto place = counts.admit(peer.key, peer.peer == Peer::local);
        if (!place) {
            asio::error_code ignored;
            socket.close(ignored);
            return;
        }
        std::make_shared<Connection>(std::move(socket), services, std::move(peer),
                                     std::move(*place))
            ->start();
    }

    // Listens on `endpoint`; `optional` ones are left out where the system
    // lacks them (no IPv6), but never when another program holds the port.
    std::expected<void, asio::error_code> add_listener(const tcp::endpoint& endpoint,
                                                       bool optional) {
        auto listener = std::make_unique<Listener>(io);
        const asio::error_code ec = open_acceptor(listener->acceptor, endpoint);
        if (ec && optional && ec != asio::error::address_in_use) return {};
        if (ec) return std::unexpected(ec);
        listeners.push_back(std::move(listener));
        return {};
    }

    PeerThrottle throttle;
    ConnectionCounts counts;
    LineBudget lines;
    asio::io_context io;
    std::vector<std::unique_ptr<Listener>> listeners;
    WorkerPool hashing;
    Services services;
};

Server::Server(std::unique_ptr<State> state) : m_state(std::move(state)) {}

Server::~Server() = default;

std::expected<std::unique_ptr<Server>, std::string> Server::listen(std::string_view host,
                                                                   std::uint16_t port,
                                                                   Engine& engine,
                                                                   ServerLimits limits,
                                                                   AnyAddress any) {
    auto state = std::make_unique<State>(engine, limits);
    const auto endpoint = endpoint_for(state->io, host, port);
    if (!endpoint) return std::unexpected(messages::cannot_listen(host, port, endpoint.error()));
    const auto failed = [&](asio::error_code ec) -> std::string {
        if (ec == asio::error::address_in_use) return messages::port_in_use(host, port);
        return messages::cannot_listen(host, port, ec.message());
    };
    const asio::ip::address address = endpoint->address();
    if (any == AnyAddress::loopback && address.is_v4() && address.is_unspecified()) {
        // The second address takes the port the first was given (0 asks for any).
        auto first = state->add_listener({asio::ip::address_v4::loopback(), port}, false);
        if (!first) return std::unexpected(failed(first.error()));
        asio::error_code ec;
        const std::uint16_t given = state->listeners.front()->acceptor.local_endpoint(ec).port();
        auto second = state->add_listener({asio::ip::address_v6::loopback(), given}, true);
        if (!second) return std::unexpected(failed(second.error()));
    } else if (auto only = state->add_listener(*endpoint, false); !only) {
        return std::unexpected(failed(only.error()));
    }
    for (auto& listener : state->listeners)
        state->accept_next(*listener);
    return std::unique_ptr<Server>(new Server(std::move(state)));
}

std::uint16_t Server::port() const {
    asio::error_code ec;
    return m_state->listeners.front()->acceptor.local_endpoint(ec).port();
}

std::vector<std::string> Server::addresses() const {
    std::vector<std::string> texts;
    for (const auto& listener : m_state->listeners) {
        asio::error_code ec;
        texts.push_back(listener->acceptor.local_endpoint(ec).address().to_string());
    }
    return texts;
}

bool Server::beyond_loopback() const {
    return std::ranges::any_of(m_state->listeners, [](const auto& listener) {
        asio::error_code ec;
        return !is_loopback(socket_address(listener->acceptor.local_endpoint(ec)));
    });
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
