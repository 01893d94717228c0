// SPDX-License-Identifier: Apache-2.0
// Serves one large answer line to every connection (after reading its
// request line), for timing whole `quillmar` runs on a 10 MB answer. Writes
// the same JSON to a file first, so other programs can read it from there.
//   quillmar_answer_server <answer file>
// Prints the port on standard output, then serves until it is killed.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "answer_fixture.hpp"
#include "scripted_server.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: quillmar_answer_server <answer file>\n";
        return 2;
    }
    const std::string answer =
        quillmar::bench::make_large_answer(quillmar::bench::k_large_answer_bytes);
    std::ofstream(argv[1], std::ios::binary) << answer;
    quillmar::testing::ScriptedServer server({answer});
    std::cout << server.port() << std::endl;
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
