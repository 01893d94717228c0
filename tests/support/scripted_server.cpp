// SPDX-License-Identifier: Apache-2.0
#include "scripted_server.hpp"

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <mutex>
#include <thread>
#include <utility>

namespace quillmar::testing {

using asio::ip::tcp;

namespace {

// Answers TCP connections on a loopback port with prepared bytes, using one io_context that a
// background thread runs. The accept handler picks an answer, starts serving the connection and
// queues the next accept; serving goes from reading a line to recording it to writing the answer.
// The handlers of a connection share one Connection, which keeps its socket and buffers alive
// while an operation uses them. Recorded requests are touched by both the thread and the callers,
// so a mutex guards them.
struct Connection {
    Connection(tcp::socket s, std::string a) : socket(std::move(s)), answer(std::move(a)) {}
    tcp::socket socket;
    std::string answer;
    std::string received;
};

}  // namespace

struct ScriptedServer::State {
    explicit State(std::vector<std::string> script) : answers(std::move(script)) {
        // An empty script becomes one empty answer, so answers.size() - 1 cannot wrap round;
        // connections are then read and closed without a byte sent.
        if (answers.empty()) answers.emplace_back();
    }

    void accept_next() {
        acceptor.async_accept([this](asio::error_code ec, tcp::socket socket) {
            if (ec) return;
            // With two answers, connections 0, 1 and 2 get indexes 0, 1 and 1.
            const std::size_t index = std::min(accepted++, answers.size() - 1);
            serve(std::make_shared<Connection>(std::move(socket), answers[index]));
            accept_next();
        });
    }

    // The connection closes when the last handler holding it is done.
    void serve(const std::shared_ptr<Connection>& connection) {
        asio::async_read_until(connection->socket, asio::dynamic_buffer(connection->received), '\n',
                               [this, connection](asio::error_code ec, std::size_t length) {
                                   if (ec) return;
                                   // The length includes the line feed, and the buffer may hold
                                   // bytes beyond it: "ping\nmore" gives 5 and records "ping".
                                   // Recording comes before the write, so a client that has seen
                                   // its answer finds its request in the list.
                                   record(connection->received.substr(0, length - 1));
                                   asio::async_write(
                                       connection->socket, asio::buffer(connection->answer),
                                       [connection](asio::error_code, std::size_t) {});
                               });
    }

    void record(std::string request) {
        const std::lock_guard lock(mutex);
        requests.push_back(std::move(request));
    }

    asio::io_context io;
    // Needs io to be constructed first, and port reads this acceptor's endpoint, so the three
    // members must stay in this order.
    tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
    const std::uint16_t port =
        acceptor.local_endpoint().port();  // read once, before the thread runs
    std::vector<std::string> answers;
    std::size_t accepted = 0;
    mutable std::mutex mutex;
    std::vector<std::string> requests;
    std::thread thread;
};

ScriptedServer::ScriptedServer(std::vector<std::string> answers)
    : m_state(std::make_unique<State>(std::move(answers))) {
    // Queued before the thread starts, because run() returns at once when it has no work.
    m_state->accept_next();
    m_state->thread = std::thread([state = m_state.get()] { state->io.run(); });
}

ScriptedServer::~ScriptedServer() {
    // Without the stop, the pending accept would keep run() going and the join would not return.
    m_state->io.stop();
    m_state->thread.join();
}

std::uint16_t ScriptedServer::port() const { return m_state->port; }

std::vector<std::string> ScriptedServer::requests() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->requests;
}

std::uint16_t unused_port() {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), 0));
    return acceptor.local_endpoint().port();
}

}  // namespace quillmar::testing
