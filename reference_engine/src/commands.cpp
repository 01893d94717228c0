// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/commands.hpp"

#include <algorithm>
#include <array>

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/engine_configuration_edits.hpp"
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

using protocol::k_no;
using protocol::k_yes;

// Argument keywords.
namespace words = protocol::grammar;
// Taken from the protocol's grammar, so the handlers look values up under the same words that
// read_arguments stored them under.
constexpr std::string_view k_username = words::k_username.keyword;
constexpr std::string_view k_password = words::k_password.keyword;
constexpr std::string_view k_store = words::k_store.keyword;
constexpr std::string_view k_keyspace = words::k_keyspace.keyword;
constexpr std::string_view k_persistent = words::k_persistent.keyword;
constexpr std::string_view k_distributed = words::k_distributed.keyword;
constexpr std::string_view k_cache = words::k_cache.keyword;
constexpr std::string_view k_compression = words::k_compression.keyword;
constexpr std::string_view k_host = words::k_host.keyword;
constexpr std::string_view k_port = words::k_port.keyword;
constexpr std::string_view k_cert = words::k_cert.keyword;
constexpr std::string_view k_key = words::k_key.keyword;

// Only for keywords the command's grammar makes required: the result of find is used without a
// test, which holds because read_arguments refuses a line lacking one of them. Optional keywords
// go through named_or instead. The reference points into the context's arguments.
const std::string& named(const CommandContext& c, std::string_view keyword) {
    return c.arguments.named.find(keyword)->second;
}

// Only the two exact words are accepted. A result holding false still tests as true, so callers
// first test for a refusal and then read the answer with *.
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
    // The bound is the largest 64-bit value, so no narrower range is applied here; a word that
    // does not parse within it becomes a refusal, never a zero.
    const auto value = text::parse_unsigned(word, UINT64_MAX);
    if (!value) return std::unexpected(Refusal(messages::not_a_number(c.command, what)));
    return *value;
}

CommandResult done(std::string_view text) { return json(text); }

// The configuration file's edits answer that the engine reads them at start.
CommandResult restart_needed(const std::expected<void, utils::EngineError>& edited) {
    // Shared by the handlers that edit the file: they leave the running state alone, so success
    // reports that a restart is needed rather than that the setting is in force.
    if (!edited) return std::unexpected(edited.error());
    return done(utils::RESTART_NOTICE);
}

// The pointer leads into the state itself, so a change made through it changes the stored data. It
// is good until that store is removed.
[[nodiscard]] std::expected<Store*, utils::EngineError> find_store(CommandContext& c) {
    const std::string& name = named(c, k_store);
    const auto found = c.state.stores.find(name);
    if (found == c.state.stores.end()) {
        return std::unexpected(utils::EngineError(EngineErrorKind::StoreNotFound, name));
    }
    return &found->second;
}

// The store is looked up first, so when both names are unknown the answer speaks of the store. The
// keyspace is searched within that store only, so two stores may each have one of the same name.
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

// Points into the state, as find_store does, but its error carries no name.
[[nodiscard]] std::expected<Owner*, utils::EngineError> find_owner(CommandContext& c) {
    const auto found = c.state.owners.find(named(c, k_username));
    if (found == c.state.owners.end()) return std::unexpected(EngineErrorKind::OwnerNotFound);
    return &found->second;
}

// Owners and the superowner.

CommandResult create_superowner(CommandContext& c) {
    // Works once: as soon as a superowner is set, further calls are refused and the first one
    // stays as it was.
    if (c.state.superowner) return std::unexpected(EngineErrorKind::SuperownerExists);
    c.state.superowner = Superowner{named(c, k_username), named(c, k_password)};
    return done(k_superowner_created);
}

CommandResult create_owner(CommandContext& c) {
    // Owners and the superowner share one set of names, so the superowner's name is refused as
    // taken too. The superowner is read without testing that there is one, which relies on this
    // command's row demanding superowner access.
    const std::string& name = named(c, k_username);
    if (c.state.owners.contains(name) || c.state.superowner->username == name) {
        return std::unexpected(EngineErrorKind::OwnerExists);
    }
    c.state.owners.emplace(name, Owner{named(c, k_password), {}});
    return done(k_owner_created);
}

CommandResult remove_owner(CommandContext& c) {
    // An owner's grants are held inside its entry, so they go with it, and an owner created later
    // under the same name starts with none.
    if (c.state.owners.erase(named(c, k_username)) == 0) {
        return std::unexpected(EngineErrorKind::OwnerNotFound);
    }
    return done(k_owner_removed);
}

CommandResult list_owners(CommandContext& c) {
    // Made an object from the outset, so that with no owners the answer is {} and not null.
    json owners = json::object();
    for (const auto& [name, owner] : c.state.owners)
        owners[name] = owner.stores;
    return owners;
}

// Grants name the owner first, so an unknown owner is reported before an
// unknown store.
template <bool Grant>
CommandResult change_grant(CommandContext& c) {
    // Both names are checked before anything changes. The grants behave as a set, so granting
    // twice or revoking a grant that was never given succeeds and leaves the same result as doing
    // it once.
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
    // Starts as an empty object, so a caller with no stores gets {} rather than null.
    json structure = json::object();
    const auto add = [&](const std::string& name) {
        // A name without a store is passed over rather than reported, so a grant alone never makes
        // an entry appear.
        if (const auto store = c.state.stores.find(name); store != c.state.stores.end()) {
            structure[name] = store->second.keyspaces;
        }
    };
    // The superowner is not among the owners and holds no grants, so this branch walks the stores
    // themselves and must come before the owner lookup.
    if (c.caller.superowner) {
        for (const auto& entry : c.state.stores)
            add(entry.first);
        return structure;
    }
    // The owner may have been removed since its password was checked.
    const auto owner = c.state.owners.find(c.caller.username);
    // A vanished owner gets a credentials error, not an empty structure that would look like an
    // owner without grants.
    if (owner == c.state.owners.end()) return std::unexpected(EngineErrorKind::InvalidCredentials);
    for (const std::string& name : owner->second.stores)
        add(name);
    return structure;
}

// Stores and keyspaces.

CommandResult create_store(CommandContext& c) {
    // emplace leaves an existing store and its keyspaces untouched, so the refusal loses nothing.
    if (!c.state.stores.emplace(named(c, k_store), Store{}).second) {
        return std::unexpected(EngineErrorKind::StoreExists);
    }
    return done(k_store_created);
}

CommandResult remove_store(CommandContext& c) {
    // Refers to the argument, not to the erased entry, so it can still be used for the grants
    // below.
    const std::string& name = named(c, k_store);
    if (c.state.stores.erase(name) == 0) {
        return std::unexpected(utils::EngineError(EngineErrorKind::StoreNotFound, name));
    }
    // Grants are kept by name. One left behind would come back to life when a store of the same
    // name is created, giving the old owner access to the new data.
    for (auto& entry : c.state.owners)
        entry.second.stores.erase(name);
    return done(k_store_removed);
}

CommandResult create_keyspace(CommandContext& c) {
    // The option words are all read before the store is looked up, and nothing is changed until
    // the last step. A cache size of "abc" for an unknown store is therefore refused as not a
    // number, without mention of the store.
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
    // The fields are filled by position, so their order here must follow the type's. The closing
    // false means that a new keyspace starts with snapshots off.
    const Keyspace keyspace{*persistent, *distributed, *cache, *compression, false};
    // An existing keyspace keeps its settings: emplace does not overwrite it, and the caller gets
    // an error.
    if (!(*store)->keyspaces.emplace(named(c, k_keyspace), keyspace).second) {
        return std::unexpected(EngineErrorKind::KeyspaceExists);
    }
    return done(k_keyspace_created);
}

// The option words the console completes for removal are accepted and not used.
CommandResult remove_keyspace(CommandContext& c) {
    // The store is looked up separately so that an unknown store and an unknown keyspace give
    // different errors.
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
    // Change receives the stored keyspace itself and returns an error or nothing. The answer is
    // built after it has run, so it shows the new settings along with those left alone.
    const auto keyspace = find_keyspace(c);
    if (!keyspace) return std::unexpected(keyspace.error());
    if (const auto changed = change(**keyspace); !changed) return std::unexpected(changed.error());
    return json(**keyspace);
}

CommandResult update_cache_compression(CommandContext& c) {
    // Read before the keyspace is looked up, so a wrong word is refused first.
    const auto compression = yes_or_no(c, k_compression);
    if (!compression) return std::unexpected(compression.error());
    // The return type is spelled out because it cannot be deduced from the empty braces that stand
    // for success.
    return change_keyspace(c, [&](Keyspace& k) -> std::expected<void, utils::EngineError> {
        k.compression = *compression;
        return {};
    });
}

template <bool Snapshots>
CommandResult set_snapshots(CommandContext& c) {
    // Sets the flag to the template's value whatever it was before, so repeating the command gives
    // the same answer.
    return change_keyspace(c, [](Keyspace& k) -> std::expected<void, utils::EngineError> {
        k.snapshots = Snapshots;
        return {};
    });
}

CommandResult clean_snapshots(CommandContext& c) {
    // Nothing is changed, but the names must still exist: the lookup is here only for its errors.
    if (const auto keyspace = find_keyspace(c); !keyspace) {
        return std::unexpected(keyspace.error());
    }
    return done(k_snapshots_cleaned);
}

// Settings kept in the configuration file.

CommandResult setup(CommandContext& c) {
    // A named string, because named_or returns a view of its fallback and that text must last
    // until the update returns.
    const std::string port = std::to_string(utils::DEFAULT_PORT);
    // A keyword left out passes the default, not the value now in the file: giving only a port
    // also hands over the default host.
    return restart_needed(utils::update_setup(c.arguments.named_or(k_host, utils::DEFAULT_HOST),
                                              c.arguments.named_or(k_port, port),
                                              c.configuration_file));
}

CommandResult tls_paths(CommandContext& c) {
    return restart_needed(
        utils::update_tls_paths(named(c, k_cert), named(c, k_key), c.configuration_file));
}

// The update is a template argument, so each setting gets a plain function that fits a row of the
// command table. Any function with this signature can be added without a new handler.
template <std::expected<void, utils::EngineError> (*Update)(std::uint64_t,
                                                            const std::optional<std::string>&)>
CommandResult set_number(CommandContext& c) {
    // front() needs at least one value, so this suits only commands whose grammar requires a plain
    // one. With no keyword to quote, the refusal says "the value".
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
    // Callers finish their checks before coming here, since the change cannot fail. The answer is
    // all the network settings, not just the one changed.
    change(c.state.network, c.arguments.values);
    return json(c.state.network);
}

[[nodiscard]] std::expected<void, Refusal> check_address_lengths(
    const std::vector<std::string>& addresses) {
    for (const std::string& address : addresses) {
        // The size is in bytes, not characters, and an address of exactly the greatest length
        // passes. The first one that is too long refuses the whole line.
        if (address.size() > k_max_address_length) {
            return std::unexpected(Refusal(messages::address_too_long(k_max_address_length)));
        }
    }
    return {};
}

// The setting is chosen by a member pointer, so each row of the table names the field and the
// value it sets.
template <bool NetworkSettings::*Flag, bool Value>
CommandResult set_flag(CommandContext& c) {
    return change_network(c, [](NetworkSettings& n, const auto&) { n.*Flag = Value; });
}

CommandResult allow_sharding(CommandContext& c) {
    // Checked before the change, so a refused address leaves sharding as it was.
    if (auto checked = check_address_lengths(c.arguments.values); !checked) {
        return std::unexpected(checked.error());
    }
    return change_network(c, [](NetworkSettings& n, const std::vector<std::string>& values) {
        n.sharding = true;
        // Overwritten each time: allowing sharding without an address clears one given earlier.
        // Restricting sharding only clears the flag and leaves this text in place.
        n.discovery = values.empty() ? std::string() : values.front();
    });
}

template <std::set<std::string> NetworkSettings::*List>
CommandResult add_to_list(CommandContext& c, std::string_view list_name) {
    const std::vector<std::string>& values = c.arguments.values;
    if (auto checked = check_address_lengths(values); !checked) {
        return std::unexpected(checked.error());
    }
    // The additions go into a copy, so a refusal leaves the stored list whole instead of partly
    // grown.
    std::set<std::string> grown = c.state.network.*List;
    grown.insert(values.begin(), values.end());
    // Measured after merging, so duplicates do not count: adding b and c to a list of a and b
    // makes 3 entries, not 4. A full list still accepts addresses it already has.
    if (grown.size() > k_max_address_list_entries) {
        return std::unexpected(Refusal(messages::list_full(list_name, k_max_address_list_entries)));
    }
    // The lambda may give the copy away because change_network calls it once, before returning.
    return change_network(c, [&](NetworkSettings& n, const auto&) { n.*List = std::move(grown); });
}

// A handler takes the context alone, so this supplies the list's name for the refusal and gives
// the table a function of the right shape; add_peers does the same.
CommandResult add_sharding_nodes(CommandContext& c) {
    return add_to_list<&NetworkSettings::sharding_nodes>(c, "sharding nodes");
}

CommandResult add_peers(CommandContext& c) {
    return add_to_list<&NetworkSettings::peers>(c, "peers");
}

CommandResult set_production_secret(CommandContext& c) {
    // No hashing happens in this handler: the argument is stored just as it stands in the context.
    // An earlier value is replaced without a question.
    c.state.production_secret_hash = c.arguments.values.front();
    return done(k_secret_set);
}

using enum Access;
// A row joins the command's grammar, the access it demands, its handler and, where the line
// carries a secret, the rule for it. Handlers do not check access themselves and some rely on it,
// so a row's access level must suit its handler. Rows are found by word, so their order does not
// matter.
constexpr std::array k_commands{
    EngineCommand{protocol::k_create_superowner, local_peer, create_superowner,
                  SecretRule{k_password, 1}},
    EngineCommand{protocol::k_create_owner, superowner, create_owner, SecretRule{k_password, 1}},
    EngineCommand{protocol::k_remove_owner, superowner, remove_owner},
    EngineCommand{protocol::k_list_owners, superowner, list_owners},
    EngineCommand{protocol::k_grant_to, superowner, change_grant<true>},
    EngineCommand{protocol::k_revoke_from, superowner, change_grant<false>},
    EngineCommand{protocol::k_get_structure_available, owner, structure_available},
    EngineCommand{protocol::k_create_store, superowner, create_store},
    EngineCommand{protocol::k_remove_store, superowner, remove_store},
    EngineCommand{protocol::k_create_keyspace, superowner, create_keyspace},
    EngineCommand{protocol::k_remove_keyspace, superowner, remove_keyspace},
    EngineCommand{protocol::k_update_cache_compression, superowner, update_cache_compression},
    EngineCommand{protocol::k_do_snapshots, superowner, set_snapshots<true>},
    EngineCommand{protocol::k_stop_snapshots, superowner, set_snapshots<false>},
    EngineCommand{protocol::k_clean_snapshots, superowner, clean_snapshots},
    EngineCommand{protocol::k_setup, local_peer, setup},
    EngineCommand{protocol::k_tls_paths, local_peer, tls_paths},
    EngineCommand{protocol::k_default_permits, superowner, set_number<utils::update_permits>},
    EngineCommand{protocol::k_expiration_check, superowner, set_number<utils::update_expiration>},
    EngineCommand{protocol::k_snapshot_rate, superowner, set_number<utils::update_snapshot_rate>},
    EngineCommand{protocol::k_reset_permits, superowner, reset_permits},
    EngineCommand{protocol::k_enable_reports, local_peer,
                  set_flag<&NetworkSettings::reports, true>},
    EngineCommand{protocol::k_disable_reports, local_peer,
                  set_flag<&NetworkSettings::reports, false>},
    EngineCommand{protocol::k_allow_subscriptions, superowner,
                  set_flag<&NetworkSettings::subscriptions, true>},
    EngineCommand{protocol::k_restrict_subscriptions, superowner,
                  set_flag<&NetworkSettings::subscriptions, false>},
    EngineCommand{protocol::k_allow_sharding, superowner, allow_sharding},
    EngineCommand{protocol::k_restrict_sharding, superowner,
                  set_flag<&NetworkSettings::sharding, false>},
    EngineCommand{protocol::k_whitelist_sharding_nodes, superowner, add_sharding_nodes},
    EngineCommand{protocol::k_whitelist_peers, local_peer, add_peers},
    EngineCommand{protocol::k_create_peers_network, superowner,
                  set_flag<&NetworkSettings::peers_network, true>},
    EngineCommand{protocol::k_set_prod_secret, superowner, set_production_secret,
                  SecretRule{{}, k_min_production_secret_length}},
};

// Every command of the protocol's list has its row, and only those do.
static_assert(k_commands.size() == protocol::k_engine_commands.size());
// Lets both the check below and find_command compare rows by their command word.
constexpr std::string_view word_of(const EngineCommand& command) { return command.grammar.word; }
// Together with the equal sizes this rules out strays: if a row were doubled or foreign, some
// listed word would be left without its single row. A command added to only one of the two lists
// therefore fails to build.
static_assert(std::ranges::all_of(protocol::k_engine_commands, [](const auto* grammar) {
    return std::ranges::count(k_commands, grammar->word, word_of) == 1;
}));

}  // namespace

// The word must match exactly. The pointer leads into the constant table, so it stays valid for
// the whole run and nobody has to free it; an unknown word gives null, which the caller must test
// for.
const EngineCommand* find_command(std::string_view word) {
    const auto found = std::ranges::find(k_commands, word, word_of);
    return found == k_commands.end() ? nullptr : &*found;
}

}  // namespace quillmar::reference_engine
