// SPDX-License-Identifier: Apache-2.0
#pragma once

// Everything the engine remembers between runs, and its file: the same
// integrity framing as the configuration file around a JSON body.

#include <cstdint>
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "quillmar_external_utils/configuration.hpp"

namespace quillmar::reference_engine {

struct Keyspace {
    bool persistent = false;
    bool distributed = false;
    std::uint64_t cache = 0;
    bool compression = false;
    bool snapshots = false;

    bool operator==(const Keyspace&) const = default;
};

struct Store {
    std::map<std::string, Keyspace> keyspaces;

    bool operator==(const Store&) const = default;
};

struct Superowner {
    std::string username;
    std::string password_hash;

    bool operator==(const Superowner&) const = default;
};

struct Owner {
    std::string password_hash;
    std::set<std::string> stores;  // the stores granted to the owner

    bool operator==(const Owner&) const = default;
};

// Settings the engine records and reports back; this engine reaches no
// other node.
struct NetworkSettings {
    bool reports = false;
    bool subscriptions = false;
    bool sharding = false;
    std::string discovery;  // the address given when sharding was allowed
    std::set<std::string> sharding_nodes;
    std::set<std::string> peers;
    bool peers_network = false;

    bool operator==(const NetworkSettings&) const = default;
};

struct EngineState {
    std::optional<Superowner> superowner;
    std::map<std::string, Owner> owners;
    std::map<std::string, Store> stores;
    NetworkSettings network;
    std::optional<std::string> production_secret_hash;

    bool operator==(const EngineState&) const = default;
};

// JSON forms, used by the state file and by answers. Every member is
// required when read back: a body that lacks one is damaged.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Keyspace, persistent, distributed, cache, compression, snapshots)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Store, keyspaces)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Superowner, username, password_hash)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(Owner, password_hash, stores)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE(NetworkSettings, reports, subscriptions, sharding, discovery,
                                   sharding_nodes, peers, peers_network)

inline const external_utils::HomeFile k_state_file{external_utils::KeptFile::engine_state};

// The state as a compact JSON body; never fails.
std::string encode_state(const EngineState& state);

// Reads a body back; the text says what is wrong with it.
[[nodiscard]] std::expected<EngineState, std::string> decode_state(std::string_view body);

// Nothing when the file does not exist (a first start); an error text when it
// exists but cannot be read or fails its checks.
[[nodiscard]] std::expected<std::optional<EngineState>, std::string> load_state(
    const std::string& path);

// Replaces the file as a whole, readable by its owner alone (it holds
// password hashes; a looser file is tightened); on failure the previous file
// stays.
[[nodiscard]] std::expected<void, std::string> save_state(const EngineState& state,
                                                          const std::string& path);

}  // namespace quillmar::reference_engine
