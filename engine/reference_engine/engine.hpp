#pragma once

// The engine's request handling: one request line in, one answer line out.
// Safe to call from many threads at once; the state is guarded by one lock
// and written to its file after every change.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmar_external_utils/engine_error.hpp"
#include "reference_engine/commands.hpp"
#include "reference_engine/passwords.hpp"
#include "reference_engine/state.hpp"

namespace quillmar::reference_engine {

struct EngineFiles {
    std::string state_file;
    std::string configuration_file;
};

// Where a request comes from: this machine (a loopback address) or not.
enum class Peer { local, remote };

// The answer line for a request refused before it reached the engine.
std::string error_answer(const external_utils::EngineError& error);

class Engine {
public:
    Engine(EngineState state, EngineFiles files, HashCost cost);

    // The answer to one request line (without its line feed), as one line of
    // compact JSON without a line feed: {"status":true,"payload":...} or
    // {"status":false,"error":"..."} with the error kind's display text.
    std::string answer(std::string_view line, Peer peer);

    // A copy of the current state.
    EngineState state() const;

private:
    CommandResult carry_out(std::string_view line, Peer peer);
    std::expected<Caller, external_utils::EngineError> authorize(
        Access access, const std::vector<std::string>& credentials, Peer peer);
    bool verify_owner(const std::string& username, const std::string& password);
    CommandResult apply(const CommandSpec& command, const Arguments& arguments,
                        const Caller& caller);

    mutable std::mutex m_mutex;
    EngineState m_state;
    const EngineFiles m_files;
    const HashCost m_cost;
    std::once_flag m_decoy_once;
    std::string m_decoy_hash;  // verified against for unknown owners, so they cost the same
};

}  // namespace quillmar::reference_engine
