// SPDX-License-Identifier: Apache-2.0
#pragma once

// The engine's request handling: one request line in, one answer line out.
// Safe to call from many threads at once; the state is guarded by one lock
// and written to its file after every change. A request that needs a slow
// password hash can be split: `prepare` reads it on the thread that received
// it, `finish` carries it out on another.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "reference_engine/commands.hpp"
#include "reference_engine/engine_files.hpp"
#include "reference_engine/passwords.hpp"
#include "reference_engine/state.hpp"

namespace quillmar::reference_engine {

// Where a request comes from: a process of this machine run by the engine's
// own user or by root, or anywhere else.
enum class Peer { local, remote };

// The answer line for a request refused before it reached the engine.
std::string error_answer(const Refusal& refusal);

// A request read and checked as far as it can be without a password hash.
struct PendingRequest {
    const EngineCommand* command = nullptr;
    std::vector<std::string> words;  // after the command word
    std::vector<std::string> credentials;
};

// What checking the credentials of a request showed.
enum class CredentialCheck {
    none,  // the command takes none, or there was nothing to check against
    passed,
    failed,  // a wrong user name or password
};

struct FinishedRequest {
    std::string answer;
    CredentialCheck credentials = CredentialCheck::none;
};

class Engine {
public:
    Engine(EngineState state, EngineFiles files, HashCost cost);

    // The answer to one request line (without its line feed), as one line of
    // compact JSON without a line feed: {"status":true,"payload":...} or
    // {"status":false,"error":"..."}.
    std::string answer(std::string_view line, Peer peer);

    // The answer at once, or the request when it needs a password hash
    // (checking credentials, hashing a new password or secret). `peer` is
    // asked only for the commands that take no credentials.
    std::variant<std::string, PendingRequest> prepare(std::string_view line,
                                                      const std::function<Peer()>& peer);

    // Carries out a prepared request; this is where the hashing happens.
    FinishedRequest finish(const PendingRequest& request);

    // A copy of the current state.
    EngineState state() const;

private:
    CommandResult carry_out(const EngineCommand& command, const std::vector<std::string>& words,
                            const Caller& caller);
    [[nodiscard]] std::expected<Caller, external_utils::EngineError> authorize(
        Access access, const std::vector<std::string>& credentials);
    bool verify_owner(const std::string& username, const std::string& password);
    CommandResult apply(const EngineCommand& command, const Arguments& arguments,
                        const Caller& caller);

    mutable std::mutex m_mutex;
    EngineState m_state;
    const EngineFiles m_files;
    const HashCost m_cost;
    std::once_flag m_decoy_once;
    std::string m_decoy_hash;  // verified against for unknown owners, so they cost the same
};

}  // namespace quillmar::reference_engine
