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

// What became of a request sent to the engine.
enum class [[nodiscard]] SendOutcome {
    accepted,         // an answer with status true arrived
    failed,           // any other answer, or none
    invalid_request,  // the engine answered that the request is invalid: the words may be at fault
};

class ConsoleServices {
public:
    virtual ~ConsoleServices() = default;

    virtual void start_engine() = 0;
    virtual void stop_engine() = 0;
    // False when no secret could be made (the reason is written).
    virtual bool generate_secret() = 0;
    [[nodiscard]] virtual std::expected<term::Credentials, term::CredentialsError>
    prompt_credentials(bool superowner) = 0;
    // Sends the request and prints the answer. A failed exchange is dropped
    // without a word for piped input, except a listener of another user
    // refused; elsewhere its one-line error is shown, and at a terminal
    // Ctrl-C gives up the wait ("Request cancelled").
    virtual SendOutcome send(const net::Request& request) = 0;
    // `logout`: forgets the credentials a terminal's console remembers.
    virtual void forget_credentials() {}
};

}  // namespace quillmar::console
