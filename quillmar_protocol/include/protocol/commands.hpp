// SPDX-License-Identifier: Apache-2.0
#pragma once

// The commands the engine takes, with the words that may follow each: the
// one list that the console's command table, the front end's completion of
// the keyspace options and the engine's command table all read.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quillmar::protocol {

// The values of a yes-or-no keyword.
inline constexpr std::string_view k_yes = "y";
inline constexpr std::string_view k_no = "n";

// What a value must look like for the engine to take it.
enum class ValueKind { text, number, yes_or_no };

// One argument after the command word as a person types it: a keyword with a
// value, a keyword alone (a flag: typed means yes), or a value alone.
struct Argument {
    std::string_view keyword;  // empty for a value alone
    std::string_view value;    // what the value is; empty for a keyword alone
    bool optional = false;
    bool repeated = false;  // any number of values
    ValueKind kind = ValueKind::text;
    std::uint64_t minimum = 0;  // for a number
    std::uint64_t maximum = UINT64_MAX;
    // Not typed on the command's line: the console asks for it afterwards.
    bool asked = false;
    // A password or a secret: a line that carries one is never kept.
    bool secret = false;
    // For a text: the fewest characters the engine takes.
    std::size_t min_length = 0;
};

// Which keyspace options the front end completes before sending: each flag
// becomes the flag and y or n, a left-out cache becomes "cache 0". The
// engine requires the completed options of a command that lists them and
// takes, without using them, those of one that does not.
enum class KeyspaceOptions { none, with_distributed, without_distributed };

struct CommandGrammar {
    std::string_view word;
    std::span<const Argument> arguments = {};
    KeyspaceOptions keyspace_options = KeyspaceOptions::none;

    // Whether the command's line carries a password or a secret.
    constexpr bool takes_secret() const {
        return std::ranges::any_of(arguments, &Argument::secret);
    }
};

namespace grammar {

inline constexpr Argument k_username{"username", "name"};
inline constexpr Argument k_password{.keyword = "password", .value = "password", .secret = true};
inline constexpr Argument k_store{"store", "store"};
inline constexpr Argument k_keyspace{"keyspace", "keyspace"};

// The keyspace options, in the order they are usually typed.
inline constexpr Argument k_persistent{"persistent", {}, true};
inline constexpr Argument k_distributed{"distributed", {}, true};
inline constexpr Argument k_cache{"cache", "entries", true, false, ValueKind::number};
inline constexpr Argument k_compression{"compression", {}, true};

inline constexpr std::array k_credentials{k_username, k_password};
inline constexpr std::array k_username_only{k_username};
inline constexpr std::array k_grant{k_username, k_store};
inline constexpr std::array k_store_only{k_store};
inline constexpr std::array k_keyspace_names{k_store, k_keyspace};
inline constexpr std::array k_new_keyspace{k_store,       k_keyspace, k_persistent,
                                           k_distributed, k_cache,    k_compression};
inline constexpr Argument k_compression_choice{k_compression.keyword, "y|n", false, false,
                                               ValueKind::yes_or_no};
inline constexpr Argument k_host{"host", "host", true};
inline constexpr Argument k_port{"port", "port", true, false, ValueKind::number, 0, UINT16_MAX};
inline constexpr Argument k_cert{"cert", "file"};
inline constexpr Argument k_key{"key", "file"};

inline constexpr std::array k_compression_change{k_store, k_keyspace, k_compression_choice};
inline constexpr std::array k_setup{k_host, k_port};
inline constexpr std::array k_tls{k_cert, k_key};
inline constexpr std::array k_permits{Argument{{}, "permits"}};
inline constexpr std::array k_seconds{Argument{{}, "seconds"}};
inline constexpr std::array k_rate{Argument{{}, "rate"}};
inline constexpr std::array k_discovery{
    Argument{{}, "address", true, false, ValueKind::text, 0, UINT64_MAX, true}};
inline constexpr std::array k_nodes{Argument{{}, "node", true, true}};
inline constexpr std::array k_peers{Argument{{}, "address", false, true}};
// The production secret's least length, which the engine requires.
inline constexpr std::size_t k_min_secret_length = 44;
inline constexpr std::array k_secret{
    Argument{.keyword = {}, .value = "secret", .secret = true, .min_length = k_min_secret_length}};

}  // namespace grammar

inline constexpr std::array k_keyspace_options{grammar::k_persistent, grammar::k_distributed,
                                               grammar::k_cache, grammar::k_compression};

using enum KeyspaceOptions;

inline constexpr CommandGrammar k_allow_sharding{"allow-sharding", grammar::k_discovery};
inline constexpr CommandGrammar k_allow_subscriptions{"allow-subscriptions"};
inline constexpr CommandGrammar k_clean_snapshots{"clean-snapshots-for-keyspace",
                                                  grammar::k_keyspace_names};
inline constexpr CommandGrammar k_create_keyspace{"create-keyspace", grammar::k_new_keyspace,
                                                  with_distributed};
inline constexpr CommandGrammar k_create_owner{"create-owner", grammar::k_credentials};
inline constexpr CommandGrammar k_create_peers_network{"create-peers_network"};
inline constexpr CommandGrammar k_create_store{"create-store", grammar::k_store_only};
inline constexpr CommandGrammar k_create_superowner{"create-superowner", grammar::k_credentials};
inline constexpr CommandGrammar k_default_permits{"default-permits", grammar::k_permits};
inline constexpr CommandGrammar k_disable_reports{"disable-reports"};
inline constexpr CommandGrammar k_do_snapshots{"do-snapshots-for-keyspace",
                                               grammar::k_keyspace_names};
inline constexpr CommandGrammar k_enable_reports{"enable-reports"};
inline constexpr CommandGrammar k_expiration_check{"expiration-check", grammar::k_seconds};
inline constexpr CommandGrammar k_get_structure_available{"get-structure-available"};
inline constexpr CommandGrammar k_grant_to{"grant-to", grammar::k_grant};
inline constexpr CommandGrammar k_list_owners{"list-owners"};
inline constexpr CommandGrammar k_remove_keyspace{"remove-keyspace", grammar::k_keyspace_names,
                                                  without_distributed};
inline constexpr CommandGrammar k_remove_owner{"remove-owner", grammar::k_username_only};
inline constexpr CommandGrammar k_remove_store{"remove-store", grammar::k_store_only};
inline constexpr CommandGrammar k_reset_permits{"reset-permits"};
inline constexpr CommandGrammar k_restrict_sharding{"restrict-sharding"};
inline constexpr CommandGrammar k_restrict_subscriptions{"restrict-subscriptions"};
inline constexpr CommandGrammar k_revoke_from{"revoke-from", grammar::k_grant};
inline constexpr CommandGrammar k_set_prod_secret{"set-prod-secret", grammar::k_secret};
inline constexpr CommandGrammar k_setup{"setup", grammar::k_setup};
inline constexpr CommandGrammar k_snapshot_rate{"snapshot-rate", grammar::k_rate};
inline constexpr CommandGrammar k_stop_snapshots{"stop-snapshots-for-keyspace",
                                                 grammar::k_keyspace_names};
inline constexpr CommandGrammar k_tls_paths{"tls-paths", grammar::k_tls};
inline constexpr CommandGrammar k_update_cache_compression{"update-cache-compression",
                                                           grammar::k_compression_change};
inline constexpr CommandGrammar k_whitelist_peers{"whitelist-peers", grammar::k_peers};
inline constexpr CommandGrammar k_whitelist_sharding_nodes{"whitelist-sharding_nodes",
                                                           grammar::k_nodes};

// Every command the engine takes, sorted by word.
inline constexpr std::array k_engine_commands{
    &k_allow_sharding,
    &k_allow_subscriptions,
    &k_clean_snapshots,
    &k_create_keyspace,
    &k_create_owner,
    &k_create_peers_network,
    &k_create_store,
    &k_create_superowner,
    &k_default_permits,
    &k_disable_reports,
    &k_do_snapshots,
    &k_enable_reports,
    &k_expiration_check,
    &k_get_structure_available,
    &k_grant_to,
    &k_list_owners,
    &k_remove_keyspace,
    &k_remove_owner,
    &k_remove_store,
    &k_reset_permits,
    &k_restrict_sharding,
    &k_restrict_subscriptions,
    &k_revoke_from,
    &k_set_prod_secret,
    &k_setup,
    &k_snapshot_rate,
    &k_stop_snapshots,
    &k_tls_paths,
    &k_update_cache_compression,
    &k_whitelist_peers,
    &k_whitelist_sharding_nodes,
};
static_assert(std::ranges::is_sorted(k_engine_commands, {}, &CommandGrammar::word));

}  // namespace quillmar::protocol
