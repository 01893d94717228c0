// SPDX-License-Identifier: Apache-2.0
#pragma once

// The console's services for its unit tests: every call is recorded in order,
// and what a prompt or a send does is a hook the test may replace.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "console/console_services.hpp"
#include "net/request.hpp"
#include "term/credentials.hpp"

namespace quillmar::console {

using PromptAnswer = std::expected<term::Credentials, term::CredentialsError>;

// What a password prompt gives when the password cannot be read.
inline PromptAnswer unread_password() {
    return std::unexpected(
        term::CredentialsError{term::CredentialsFailure::password, "Failed to read password"});
}

class StandInServices final : public ConsoleServices {
public:
    void start_engine() override { events.emplace_back("start"); }
    void stop_engine() override { events.emplace_back("stop"); }
    bool generate_secret() override {
        events.emplace_back("secret");
        return true;
    }
    PromptAnswer prompt_credentials(bool superowner) override { return on_prompt(superowner); }
    SendOutcome send(const net::Request& request) override {
        events.push_back(net::request_text(request));
        return on_send(request);
    }

    // The requests among the events, in the order they were sent.
    std::vector<std::string> sent() const {
        std::vector<std::string> requests;
        for (const std::string& event : events)
            if (event.starts_with('{')) requests.push_back(event);
        return requests;
    }

    // "start", "stop", "secret" or the text of a sent request, per call.
    std::vector<std::string> events;
    std::function<PromptAnswer(bool superowner)> on_prompt = [](bool) {
        return PromptAnswer(term::Credentials{"u", "p"});
    };
    std::function<SendOutcome(const net::Request&)> on_send = [](const net::Request&) {
        return SendOutcome::accepted;
    };
};

}  // namespace quillmar::console
