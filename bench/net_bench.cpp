// Throughput of one request exchange against an engine stand-in that
// answers at once, against a bare client making the same exchange, and the
// cost of decoding and printing a 10 MB answer.

#include <benchmark/benchmark.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <cstdint>
#include <string>

#include "answer_fixture.hpp"
#include "net/exchange.hpp"
#include "net/print_response.hpp"
#include "net/request.hpp"
#include "net/response.hpp"
#include "runtime/runtime.hpp"
#include "scripted_server.hpp"
#include "term/output.hpp"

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
        if (!result || !*result) ++failed;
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

void decode_and_print_10mb_answer(benchmark::State& state) {
    NullStream out, err;
    term::Output output(out, err, false);
    for (auto _ : state) {
        net::print_response(net::interpret_answer(large_answer()), output);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(large_answer().size()));
}
BENCHMARK(decode_and_print_10mb_answer)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillmar::bench

BENCHMARK_MAIN();
