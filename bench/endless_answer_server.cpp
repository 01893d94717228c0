// SPDX-License-Identifier: Apache-2.0
// Answers every connection (after its request line) with bytes that never
// end in a line feed, for the front end's peak memory against a broken
// engine. Each answer stops only when the client closes, or after 2 GiB.
//   quillmar_endless_answer_server
// Prints the port on standard output, then serves until it is killed.

#include <chrono>
#include <iostream>
#include <thread>

#include "endless_server.hpp"

int main() {
    constexpr std::uint64_t k_limit = 2ULL * 1024 * 1024 * 1024;
    const quillmar::testing::EndlessServer server(k_limit);
    std::cout << server.port() << std::endl;
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
