// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the console's commands do beyond reading and writing the terminal:
// the engine process, the exchange with the engine, credential prompts and
// secrets. The program's implementation calls the real operations; tests
// record the calls instead.

#include <expected>
#include <string>

#include "net/request.hpp"
#include "term/credentials.hpp"

namespace quillmar::console {

class ConsoleServices {
public:
    virtual ~ConsoleServices() = default;

    virtual void start_engine() = 0;
    virtual void stop_engine() = 0;
    virtual void generate_secret() = 0;
    virtual std::expected<term::Credentials, term::CredentialsError> prompt_credentials(
        bool superowner) = 0;
    // Sends the request and prints the answer. A failed exchange is dropped
    // without a word for piped input, except a listener of another user
    // refused; at a terminal its one-line error is shown, and Ctrl-C gives up
    // the wait ("Request cancelled").
    virtual void send(const net::Request& request) = 0;
};

}  // namespace quillmar::console
