// SPDX-License-Identifier: Apache-2.0
#pragma once

// A stand-in for the engine's TCP service, run on its own thread on a free
// loopback port: for each connection it reads one request line, records it,
// writes the next scripted answer bytes as they are and closes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillmar::testing {

class ScriptedServer {
public:
    // Connection n gets answers[n]; the last answer is repeated after that.
    explicit ScriptedServer(std::vector<std::string> answers);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::uint16_t port() const;

    // The request lines received so far, each without its line feed.
    std::vector<std::string> requests() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A loopback port on which nothing listens (taken from the system, then
// released again).
std::uint16_t unused_port();

}  // namespace quillmar::testing
