// SPDX-License-Identifier: Apache-2.0
// Test-only program: asks for credentials like a console command does and
// prints what it got, the password in hexadecimal so the terminal never
// shows it. Arguments: "superowner" or "owner", then optionally "detached"
// to run without a controlling terminal.

#include <unistd.h>

#include <iomanip>
#include <iostream>
#include <string_view>

#include "term/credentials.hpp"
#include "term/line_reader.hpp"
#include "term/output.hpp"
#include "term/style.hpp"

int main(int argc, char** argv) {
    using namespace quillmar;
    const bool superowner = argc > 1 && std::string_view(argv[1]) == "superowner";
    if (argc > 2 && std::string_view(argv[2]) == "detached") ::setsid();

    term::Output output(std::cout, std::cerr,
                        term::decide_colour(term::current_colour_environment()));
    term::StreamLineReader lines(std::cin);
    const auto credentials = term::prompt_credentials(superowner, output, lines);
    if (!credentials) {
        output.err_line("Error: " + credentials.error().text);
        return 1;
    }
    std::cout << "user=[" << credentials->username << "] password-hex=[" << std::hex
              << std::setfill('0');
    for (const char c : credentials->password)
        std::cout << std::setw(2) << int{static_cast<unsigned char>(c)};
    std::cout << "]\n";
    return 0;
}
