// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/commands.hpp"

#include <algorithm>
#include <array>

#include "quillmar_external_utils/configuration.hpp"
#include "reference_engine/messages.hpp"
#include "text/integer.hpp"

namespace quillmar::reference_engine {

namespace {

namespace utils = external_utils;
using nlohmann::json;
using utils::EngineErrorKind;

// The answers of commands that have nothing else to report.
constexpr std::string_view k_superowner_created = "Superowner created";
constexpr std::string_view k_owner_created = "Owner created";
constexpr std::string_view k_owner_removed = "Owner removed";
constexpr std::string_view k_access_granted = "Access granted";
constexpr std::string_view k_access_revoked = "Access revoked";
constexpr std::string_view k_store_created = "Store created";
constexpr std::string_view k_store_removed = "Store removed";
constexpr std::string_view k_keyspace_created = "Keyspace created";
constexpr std::string_view k_keyspace_removed = "Keyspace removed";
constexpr std::string_view k_snapshots_cleaned = "No snapshots are kept by this engine";
constexpr std::string_view k_secret_set =
    "Production secret set. From the next start on the engine starts only when "
    "QUILLMAR_PROD_SECRET holds it";

constexpr std::string_view k_yes = "y";
constexpr std::string_view k_no = "n";

// Argument keywords.
constexpr std::string_view k_username = "username";
constexpr std::string_view k_password = "password";
constexpr std::string_view k_store = "store";
constexpr std::string_view k_keyspace = "keyspace";
constexpr std::string_view k_persistent = "persistent";
constexpr std::string_view k_distributed = "distributed";
constexpr std::string_view k_cache = "cache";
constexpr std::string_view k_compression = "compression";
constexpr std::string_view k_host = "host";
constexpr std::string_view k_port = "port";
constexpr std::string_view k_cert = "cert";
constexpr std::string_view k_key = "key";

constexpr std::array k_credentials_words{k_username, k_password};
constexpr std::array k_username_word{k_username};
constexpr std::array k_grant_words{k_username, k_store};
constexpr std::array k_store_word{k_store};
constexpr std::array k_keyspace_words{k_store, k_keyspace};
constexpr std::array k_keyspace_option_words{k_persistent, k_distributed, k_cache, k_compression};
constexpr std::array k_new_keyspace_words{k_store,       k_keyspace, k_persistent,
                                          k_distributed, k_cache,    k_compression};
constexpr std::array k_compression_words{k_store, k_keyspace, k_compression};
constexpr std::array k_setup_words{k_host, k_port};
constexpr std::array k_tls_words{k_cert, k_key};

const std::string& named(const CommandContext& c, std::string_view keyword) {
    return c.arguments.named.find(keyword)->second;
}

[[nodiscard]] std::expected<bool, Refusal> yes_or_no(const CommandContext& c,
                                                     std::string_view keyword) {
    const std::string& word = named(c, keyword);
    if (word == k_yes) return true;
    if (word == k_no) return false;
    return std::unexpected(Refusal(messages::not_yes_or_no(c.command, keyword)));
}

// `what` names the value in the refusal.
[[nodiscard]] std::expected<std::uint64_t, Refusal> number(const CommandContext& c,
                                                           std::string_view word,
                                                           std::string_view what) {
    const auto value = text::parse_unsigned(word, UINT64_MAX);
    if (!value) return std::unexpected(Refusal(messages::not_a_number(c.command, what)));
    return *value;
}

CommandResult done(std::string_view text) { return json(text); }

// The configuration file's edits answer that the engine reads them at start.
CommandResult restart_needed(const std::expected<void, utils::EngineError>& edited) {
    if (!edited) return std::unexpected(edited.error());
    return done(utils::RESTART_NOTICE);
}

[[nodiscard]] std::expected<Store*, utils::EngineError> find_store(CommandContext& c) {
    const std::string& name = named(c, k_store);
    const auto found = c.state.stores.find(name);
    if (found == c.state.stores.end()) {
        return std::unexpected(utils::EngineError(EngineErrorKind::StoreNotFound, name));
    }
    return &found->second;
}

[[nodiscard]] std::expected<Keyspace*, utils::EngineError> find_keyspace(CommandContext& c) {
    const auto store = find_store(c);
    if (!store) return std::unexpected(store.error());
    const std::string& name = named(c, k_keyspace);
    const auto found = (*store)->keyspaces.find(name);
    if (found == (*store)->keyspaces.end()) {
        return std::unexpected(utils::EngineError(EngineErrorKind::KeyspaceNotFound, name));
    }
    return &found->second;
}

[[nodiscard]] std::expected<Owner*, utils::EngineError> find_owner(CommandContext& c) {
    const auto found = c.state.owners.find(named(c, k_username));
    if (found == c.state.owners.end()) return std::unexpected(EngineErrorKind::OwnerNotFound);
    return &found->second;
}

// Owners and the superowner.

CommandResult create_superowner(CommandContext& c) {
    if (c.state.superowner) return std::unexpected(EngineErrorKind::SuperownerExists);
    c.state.superowner = Superowner{named(c, k_username), named(c, k_password)};
    return done(k_superowner_created);
}

CommandResult create_owner(CommandContext& c) {
    const std::string& name = named(c, k_username);
    if (c.state.owners.contains(name) || c.state.superowner->username == name) {
        return std::unexpected(EngineErrorKind::OwnerExists);
    }
    c.state.owners.emplace(name, Owner{named(c, k_password), {}});
    return done(k_owner_created);
}

CommandResult remove_owner(CommandContext& c) {
    if (c.state.owners.erase(named(c, k_username)) == 0) {
        return std::unexpected(EngineErrorKind::OwnerNotFound);
    }
    return done(k_owner_removed);
}

CommandResult list_owners(CommandContext& c) {
    json owners = json::object();
    for (const auto& [name, owner] : c.state.owners)
        owners[name] = owner.stores;
    return owners;
}

// Grants name the owner first, so an unknown owner is reported before an
// unknown store.
template <bool Grant>
CommandResult change_grant(CommandContext& c) {
    const auto owner = find_owner(c);
    if (!owner) return std::unexpected(owner.error());
    if (const auto store = find_store(c); !store) return std::unexpected(store.error());
    const std::string& store = named(c, k_store);
    if constexpr (Grant) {
        (*owner)->stores.insert(store);
        return done(k_access_granted);
    } else {
        (*owner)->stores.erase(store);
        return done(k_access_revoked);
    }
}

CommandResult structure_available(CommandContext& c) {
    json structure = json::object();
    const auto add = [&](const std::string& name) {
        if (const auto store = c.state.stores.find(name); store != c.state.stores.end()) {
            structure[name] = store->second.keyspaces;
        }
    };
    if (c.caller.superowner) {
        for (const auto& entry : c.state.stores)
            add(entry.first);
        return structure;
    }
    // The owner may have been removed since its password was checked.
    const auto owner = c.state.owners.find(c.caller.username);
    if (owner == c.state.owners.end()) return std::unexpected(EngineErrorKind::InvalidCredentials);
    for (const std::string& name : owner->second.stores)
        add(name);
    return structure;
}

// Stores and keyspaces.

CommandResult create_store(CommandContext& c) {
    if (!c.state.stores.emplace(named(c, k_store), Store{}).second) {
        return std::unexpected(EngineErrorKind::StoreExists);
    }
    return done(k_store_created);
}

CommandResult remove_store(CommandContext& c) {
    const std::string& name = named(c, k_store);
    if (c.state.stores.erase(name) == 0) {
        return std::unexpected(utils::EngineError(EngineErrorKind::StoreNotFound, name));
    }
    for (auto& entry : c.state.owners)
        entry.second.stores.erase(name);
    return done(k_store_removed);
}

CommandResult create_keyspace(CommandContext& c) {
    const auto persistent = yes_or_no(c, k_persistent);
    if (!persistent) return std::unexpected(persistent.error());
    const auto distributed = yes_or_no(c, k_distributed);
    if (!distributed) return std::unexpected(distributed.error());
    const auto cache = number(c, named(c, k_cache), k_cache);
    if (!cache) return std::unexpected(cache.error());
    const auto compression = yes_or_no(c, k_compression);
    if (!compression) return std::unexpected(compression.error());
    const auto store = find_store(c);
    if (!store) return std::unexpected(store.error());
    const Keyspace keyspace{*persistent, *distributed, *cache, *compression, false};
    if (!(*store)->keyspaces.emplace(named(c, k_keyspace), keyspace).second) {
        return std::unexpected(EngineErrorKind::KeyspaceExists);
    }
    return done(k_keyspace_created);
}

// The option words the console completes for removal are accepted and not used.
CommandResult remove_keyspace(CommandContext& c) {
    const auto store = find_store(c);
    if (!store) return std::unexpected(store.error());
    const std::string& name = named(c, k_keyspace);
    if ((*store)->keyspaces.erase(name) == 0) {
        return std::unexpected(utils::EngineError(EngineErrorKind::KeyspaceNotFound, name));
    }
    return done(k_keyspace_removed);
}

// Changes one keyspace and answers its settings.
template <class Change>
CommandResult change_keyspace(CommandContext& c, Change change) {
    const auto keyspace = find_keyspace(c);
    if (!keyspace) return std::unexpected(keyspace.error());
    if (const auto changed = change(**keyspace); !changed) return std::unexpected(changed.error());
    return json(**keyspace);
}

CommandResult update_cache_compression(CommandContext& c) {
    const auto compression = yes_or_no(c, k_compression);
    if (!compression) return std::unexpected(compression.error());
    return change_keyspace(c, [&](Keyspace& k) -> std::expected<void, utils::EngineError> {
        k.compression = *compression;
        return {};
    });
}

template <bool Snapshots>
CommandResult set_snapshots(CommandContext& c) {
    return change_keyspace(c, [](Keyspace& k) -> std::expected<void, utils::EngineError> {
        k.snapshots = Snapshots;
        return {};
    });
}

CommandResult clean_snapshots(CommandContext& c) {
    if (const auto keyspace = find_keyspace(c); !keyspace) {
        return std::unexpected(keyspace.error());
    }
    return done(k_snapshots_cleaned);
}

// Settings kept in the configuration file.

CommandResult setup(CommandContext& c) {
    const std::string port = std::to_string(utils::DEFAULT_PORT);
    return restart_needed(utils::update_setup(c.arguments.named_or(k_host, utils::DEFAULT_HOST),
                                              c.arguments.named_or(k_port, port),
                                              c.configuration_file));
}

CommandResult tls_paths(CommandContext& c) {
    return restart_needed(
        utils::update_tls_paths(named(c, k_cert), named(c, k_key), c.configuration_file));
}

template <std::expected<void, utils::EngineError> (*Update)(std::uint64_t,
                                                            const std::optional<std::string>&)>
CommandResult set_number(CommandContext& c) {
    const auto value = number(c, c.arguments.values.front(), "the value");
    if (!value) return std::unexpected(value.error());
    return restart_needed(Update(*value, c.configuration_file));
}

CommandResult reset_permits(CommandContext& c) {
    return restart_needed(utils::reset_permits(utils::k_first_server_only, c.configuration_file));
}

// Network settings: recorded and reported back.

template <class Change>
CommandResult change_network(CommandContext& c, Change change) {
    change(c.state.network, c.arguments.values);
    return json(c.state.network);
}

[[nodiscard]] std::expected<void, Refusal> check_address_lengths(
    const std::vector<std::string>& addresses) {
    for (const std::string& address : addresses) {
        if (address.size() > k_max_address_length) {
            return std::unexpected(Refusal(messages::address_too_long(k_max_address_length)));
        }
    }
    return {};
}

template <bool NetworkSettings::*Flag, bool Value>
CommandResult set_flag(CommandContext& c) {
    return change_network(c, [](NetworkSettings& n, const auto&) { n.*Flag = Value; });
}

CommandResult allow_sharding(CommandContext& c) {
    if (auto checked = check_address_lengths(c.arguments.values); !checked) {
        return std::unexpected(checked.error());
    }
    return change_network(c, [](NetworkSettings& n, const std::vector<std::string>& values) {
        n.sharding = true;
        n.discovery = values.empty() ? std::string() : values.front();
    });
}

template <std::set<std::string> NetworkSettings::*List>
CommandResult add_to_list(CommandContext& c, std::string_view list_name) {
    const std::vector<std::string>& values = c.arguments.values;
    if (auto checked = check_address_lengths(values); !checked) {
        return std::unexpected(checked.error());
    }
    std::set<std::string> grown = c.state.network.*List;
    grown.insert(values.begin(), values.end());
    if (grown.size() > k_max_address_list_entries) {
        return std::unexpected(Refusal(messages::list_full(list_name, k_max_address_list_entries)));
    }
    return change_network(c, [&](NetworkSettings& n, const auto&) { n.*List = std::move(grown); });
}

CommandResult add_sharding_nodes(CommandContext& c) {
    return add_to_list<&NetworkSettings::sharding_nodes>(c, "sharding nodes");
}

CommandResult add_peers(CommandContext& c) {
    return add_to_list<&NetworkSettings::peers>(c, "peers");
}

CommandResult set_production_secret(CommandContext& c) {
    c.state.production_secret_hash = c.arguments.values.front();
    return done(k_secret_set);
}

constexpr ArgumentRules keywords(std::span<const std::string_view> required,
                                 std::span<const std::string_view> optional = {}) {
    return {required, optional, Values::none};
}

constexpr ArgumentRules values(Values count) { return {{}, {}, count}; }

using enum Access;

const std::array k_commands{
    EngineCommand{"create-superowner", local_peer, keywords(k_credentials_words), create_superowner,
                  SecretRule{k_password, 1}},
    EngineCommand{"create-owner", superowner, keywords(k_credentials_words), create_owner,
                  SecretRule{k_password, 1}},
    EngineCommand{"remove-owner", superowner, keywords(k_username_word), remove_owner},
    EngineCommand{"list-owners", superowner, values(Values::none), list_owners},
    EngineCommand{"grant-to", superowner, keywords(k_grant_words), change_grant<true>},
    EngineCommand{"revoke-from", superowner, keywords(k_grant_words), change_grant<false>},
    EngineCommand{"get-structure-available", owner, values(Values::none), structure_available},
    EngineCommand{"create-store", superowner, keywords(k_store_word), create_store},
    EngineCommand{"remove-store", superowner, keywords(k_store_word), remove_store},
    EngineCommand{"create-keyspace", superowner, keywords(k_new_keyspace_words), create_keyspace},
    EngineCommand{"remove-keyspace", superowner,
                  keywords(k_keyspace_words, k_keyspace_option_words), remove_keyspace},
    EngineCommand{"update-cache-compression", superowner, keywords(k_compression_words),
                  update_cache_compression},
    EngineCommand{"do-snapshots-for-keyspace", superowner, keywords(k_keyspace_words),
                  set_snapshots<true>},
    EngineCommand{"stop-snapshots-for-keyspace", superowner, keywords(k_keyspace_words),
                  set_snapshots<false>},
    EngineCommand{"clean-snapshots-for-keyspace", superowner, keywords(k_keyspace_words),
                  clean_snapshots},
    EngineCommand{"setup", local_peer, keywords({}, k_setup_words), setup},
    EngineCommand{"tls-paths", local_peer, keywords(k_tls_words), tls_paths},
    EngineCommand{"default-permits", superowner, values(Values::one),
                  set_number<utils::update_permits>},
    EngineCommand{"expiration-check", superowner, values(Values::one),
                  set_number<utils::update_expiration>},
    EngineCommand{"snapshot-rate", superowner, values(Values::one),
                  set_number<utils::update_snapshot_rate>},
    EngineCommand{"reset-permits", superowner, values(Values::none), reset_permits},
    EngineCommand{"enable-reports", local_peer, values(Values::none),
                  set_flag<&NetworkSettings::reports, true>},
    EngineCommand{"disable-reports", local_peer, values(Values::none),
                  set_flag<&NetworkSettings::reports, false>},
    EngineCommand{"allow-subscriptions", superowner, values(Values::none),
                  set_flag<&NetworkSettings::subscriptions, true>},
    EngineCommand{"restrict-subscriptions", superowner, values(Values::none),
                  set_flag<&NetworkSettings::subscriptions, false>},
    EngineCommand{"allow-sharding", superowner, values(Values::up_to_one), allow_sharding},
    EngineCommand{"restrict-sharding", superowner, values(Values::none),
                  set_flag<&NetworkSettings::sharding, false>},
    EngineCommand{"whitelist-sharding_nodes", superowner, values(Values::any), add_sharding_nodes},
    EngineCommand{"whitelist-peers", local_peer, values(Values::any), add_peers},
    EngineCommand{"create-peers_network", superowner, values(Values::none),
                  set_flag<&NetworkSettings::peers_network, true>},
    EngineCommand{"set-prod-secret", superowner, values(Values::one), set_production_secret,
                  SecretRule{{}, k_min_production_secret_length}},
};

}  // namespace

const EngineCommand* find_command(std::string_view word) {
    const auto found = std::ranges::find(k_commands, word, &EngineCommand::word);
    return found == k_commands.end() ? nullptr : &*found;
}

}  // namespace quillmar::reference_engine
