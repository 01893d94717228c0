// SPDX-License-Identifier: Apache-2.0
#pragma once

// The commands the engine carries out: who may use each, how its words are
// read, and what it does to the state (or to the configuration file).

#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "reference_engine/arguments.hpp"
#include "reference_engine/refusal.hpp"
#include "reference_engine/state.hpp"

namespace quillmar::reference_engine {

enum class Access {
    // No credentials; only from this machine (bootstrap, local settings).
    local_peer,
    // The superowner's user name and password.
    superowner,
    // An owner's user name and password (the superowner's pair is accepted too).
    owner,
};

// Who is asking, once the credentials have been checked.
struct Caller {
    std::string username;
    bool superowner = false;
};

// The argument that is a password or secret: it is checked for length and
// replaced by its hash before the command runs. An empty keyword means the
// first plain value.
struct SecretRule {
    std::string_view keyword;
    std::size_t min_length;  // in characters
};

struct CommandContext {
    std::string_view command;  // the command word, for refusals
    EngineState& state;        // a copy the command may change; kept only on success
    const Arguments& arguments;
    const Caller& caller;
    const std::string& configuration_file;
};

using CommandResult = std::expected<nlohmann::json, Refusal>;

struct EngineCommand {
    const protocol::CommandGrammar& grammar;  // its word and the words after it
    Access access;
    CommandResult (*run)(CommandContext&);
    std::optional<SecretRule> secret{};
};

// The command named `word` (exact match), or null.
const EngineCommand* find_command(std::string_view word);

// The production secret must be at least this many characters long.
inline constexpr std::size_t k_min_production_secret_length =
    protocol::grammar::k_min_secret_length;

// The lists of addresses the engine keeps (peers, sharding nodes) hold at
// most this many entries; each address, the discovery address included, is
// at most k_max_address_length bytes long. A request beyond either changes
// nothing and is refused.
inline constexpr std::size_t k_max_address_list_entries = 256;
inline constexpr std::size_t k_max_address_length = 255;

}  // namespace quillmar::reference_engine
