// SPDX-License-Identifier: Apache-2.0
// The console-throughput baseline: for each line read from standard input,
// connect to the server, write the given request line, read one answer line
// and print it: the exchange the console makes, with nothing else around it.
//   quillmar_minimal_client <port> <request line>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read_until.hpp>
#include <asio/write.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

int exchange_each_line(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: quillmar_minimal_client <port> <request line>\n";
        return 2;
    }
    const auto port = static_cast<unsigned short>(std::strtoul(argv[1], nullptr, 10));
    const std::string request = std::string(argv[2]) + "\n";
    asio::io_context io;
    const asio::ip::tcp::endpoint engine(asio::ip::address_v4::loopback(), port);
    asio::error_code ec;
    for (std::string typed; std::getline(std::cin, typed);) {
        asio::ip::tcp::socket socket(io);
        socket.connect(engine, ec);
        if (!ec) asio::write(socket, asio::buffer(request), ec);
        std::string answer;
        if (!ec) asio::read_until(socket, asio::dynamic_buffer(answer), '\n', ec);
        if (ec) {
            std::cerr << ec.message() << '\n';
            return 1;
        }
        std::fwrite(answer.data(), 1, answer.size(), stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return exchange_each_line(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
}
