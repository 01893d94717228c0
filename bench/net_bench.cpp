// SPDX-License-Identifier: Apache-2.0
// Throughput of one request exchange against an engine stand-in that
// answers at once, against a bare client making the same exchange; what the
// check of the listener's owner, made before each request to this machine,
// costs alone; and the cost of decoding and printing a 10 MB answer, to a
// pipe, to a terminal and through a pager.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <cstdint>
#include <optional>
#include <string>

#include "answer_fixture.hpp"
#include "net/exchange.hpp"
#include "net/print_response.hpp"
#include "net/request.hpp"
#include "net/response.hpp"
#include "platform/connections.hpp"
#include "runtime/runtime.hpp"
#include "scripted_server.hpp"
#include "term/output.hpp"
#include "term/pager.hpp"

namespace quillmar::bench {
namespace {

constexpr std::string_view k_small_answer = R"({"status":true,"payload":"ok"})"
                                            "\n";

void exchanges(benchmark::State& state) {
    testing::ScriptedServer server({std::string(k_small_answer)});
    auto runtime = Runtime::build();
    NullStream out, err;
    term::Output output(out, err, false);
    net::Request request = net::new_request();
    request.list(net::k_raw_key) = {"enable-reports"};
    std::int64_t failed = 0;
    for (auto _ : state) {
        const auto result =
            net::send_request_to("127.0.0.1", server.port(), request, output, runtime->io());
        if (!result || !result->status) ++failed;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(exchanges)->UseRealTime();

// The baseline: connect, write the same line, read one line, close.
void bare_exchanges(benchmark::State& state) {
    testing::ScriptedServer server({std::string(k_small_answer)});
    net::Request request = net::new_request();
    request.list(net::k_raw_key) = {"enable-reports"};
    const std::string line = net::request_text(request) + "\n";
    asio::io_context io;
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), server.port());
    std::int64_t failed = 0;
    for (auto _ : state) {
        asio::ip::tcp::socket socket(io);
        asio::error_code ec;
        socket.connect(endpoint, ec);
        if (!ec) asio::write(socket, asio::buffer(line), ec);
        std::string answer;
        if (!ec) asio::read_until(socket, asio::dynamic_buffer(answer), '\n', ec);
        if (ec) ++failed;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(bare_exchanges)->UseRealTime();

platform::SocketAddress socket_address(const asio::ip::tcp::endpoint& endpoint) {
    const auto bytes = endpoint.address().to_v4().to_bytes();
    platform::SocketAddress out{.bytes = {}, .v6 = false, .port = endpoint.port()};
    std::copy(bytes.begin(), bytes.end(), out.bytes.begin());
    return out;
}

// The check `exchanges` makes once per request, on one live connection:
// the socket's two ends as the system holds them, then the owner's lookup.
void owner_lookups(benchmark::State& state) {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    asio::ip::tcp::socket client(io);
    client.connect(acceptor.local_endpoint());
    asio::ip::tcp::socket server = acceptor.accept();
    std::int64_t failed = 0;
    for (auto _ : state) {
        const auto remote = socket_address(client.remote_endpoint());
        const auto local = socket_address(client.local_endpoint());
        const auto owner = platform::owner_of_accepting_socket(remote, local);
        if (owner.kind != platform::ConnectionOwner::this_user) ++failed;
    }
    state.counters["failed"] = static_cast<double>(failed);
}
BENCHMARK(owner_lookups)->UseRealTime();

const std::string& large_answer() {
    static const std::string answer = make_large_answer(k_large_answer_bytes);
    return answer;
}

void decode_10mb_answer(benchmark::State& state) {
    for (auto _ : state) {
        net::Response response = net::interpret_answer(large_answer());
        benchmark::DoNotOptimize(response);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(large_answer().size()));
}
BENCHMARK(decode_10mb_answer)->Unit(benchmark::kMillisecond);

// A pager on a window of 50 rows that takes everything and shows nothing.
class DiscardingPager final : public term::Pager {
public:
    std::optional<platform::WindowSize> window() override {
        return platform::WindowSize{.rows = 50, .columns = 200};
    }
    bool start() override { return true; }
    bool write(std::string_view) override { return true; }
    void finish() override {}
};

// Decodes and prints the answer to a null stream that is, or is not, taken
// for a terminal; with a pager, both streams are taken for the terminal.
void decode_and_print(benchmark::State& state, bool err_is_terminal, term::Pager* pager = nullptr) {
    NullStream out, err;
    term::Output output(out, err, false,
                        {.out = pager != nullptr, .err = err_is_terminal || pager != nullptr});
    output.page_with(pager);
    for (auto _ : state) {
        net::print_response(net::interpret_answer(large_answer()), output);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(large_answer().size()));
}

void decode_and_print_10mb_answer(benchmark::State& state) { decode_and_print(state, false); }
BENCHMARK(decode_and_print_10mb_answer)->Unit(benchmark::kMillisecond);

// Standard error a terminal: the payload is braced on its way out.
void decode_and_print_10mb_answer_on_terminal(benchmark::State& state) {
    decode_and_print(state, true);
}
BENCHMARK(decode_and_print_10mb_answer_on_terminal)->Unit(benchmark::kMillisecond);

// Both streams a terminal with a pager: the answer's first rows are counted
// and held, then everything goes to the pager.
void decode_and_print_10mb_answer_paged(benchmark::State& state) {
    DiscardingPager pager;
    decode_and_print(state, true, &pager);
}
BENCHMARK(decode_and_print_10mb_answer_paged)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmar::bench

BENCHMARK_MAIN();
