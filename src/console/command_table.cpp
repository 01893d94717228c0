// SPDX-License-Identifier: Apache-2.0
#include "console/command_table.hpp"

#include <algorithm>
#include <array>

namespace quillmar::console {

namespace {

constexpr Notice k_restrict_sharding_notice{
    "You will restrict data distribution across the network for this node. Please provide "
    "superowner credentials\n",
    Stream::out};
constexpr Notice k_allow_sharding_notice{
    "You will allow data distribution across the network for this node. Please provide "
    "superowner credentials\n\n",
    Stream::err};
constexpr Notice k_whitelist_nodes_notice{
    "You will add new nodes into network's whitelist. Please provide superowner credentials\n",
    Stream::out};
constexpr Notice k_new_secret_notice{
    "Quillmar will remove initial secret and set a new one. In order to start the engine you "
    "will have to set environment variable QUILLMAR_PROD_SECRET with a new secret.\n",
    Stream::err};
constexpr Notice k_secret_length_notice{
    "New secret has to be 44 characters or longer. You can generate it with "
    "`generate-new-secret`.\n",
    Stream::err};
constexpr Notice k_discover_prompt{
    "Discover nodes (put address of DNS discovery server or address of the particular node to "
    "discover): \n",
    Stream::err};
constexpr Notice k_nodes_prompt{"List of nodes: ", Stream::out};

constexpr std::array k_restrict_sharding_notices{k_restrict_sharding_notice};
constexpr std::array k_allow_sharding_notices{k_allow_sharding_notice};
constexpr std::array k_whitelist_nodes_notices{k_whitelist_nodes_notice};
constexpr std::array k_set_secret_notices{k_new_secret_notice, k_secret_length_notice};

constexpr Argument k_username{"username", "name"};
constexpr Argument k_password{"password", "password"};
constexpr Argument k_store{"store", "store"};
constexpr Argument k_keyspace{"keyspace", "keyspace"};

constexpr std::array k_credentials_args{k_username, k_password};
constexpr std::array k_username_args{k_username};
constexpr std::array k_grant_args{k_username, k_store};
constexpr std::array k_store_args{k_store};
constexpr std::array k_keyspace_args{k_store, k_keyspace};
// The options `fill_keyspace_options` completes: a flag typed means yes.
constexpr std::array k_new_keyspace_args{
    k_store,
    k_keyspace,
    Argument{"persistent", {}, true},
    Argument{"distributed", {}, true},
    Argument{"cache", "entries", true, false, ValueKind::number},
    Argument{"compression", {}, true},
};
constexpr std::array k_compression_args{
    k_store, k_keyspace, Argument{"compression", "y|n", false, false, ValueKind::yes_or_no}};
constexpr std::array k_setup_args{
    Argument{"host", "host", true},
    Argument{"port", "port", true, false, ValueKind::number, 0, UINT16_MAX}};
constexpr std::array k_tls_args{Argument{"cert", "file"}, Argument{"key", "file"}};
constexpr std::array k_permits_args{Argument{{}, "permits"}};
constexpr std::array k_seconds_args{Argument{{}, "seconds"}};
constexpr std::array k_rate_args{Argument{{}, "rate"}};
constexpr std::array k_nodes_args{Argument{{}, "node", true, true}};
constexpr std::array k_peers_args{Argument{{}, "address", false, true}};
constexpr std::array k_secret_args{Argument{{}, "secret"}};
constexpr std::array k_help_args{Argument{{}, "command", true}};

using enum Kind;
using enum Group;

// Sorted by word, so lookup can bisect.
constexpr std::array k_commands{
    CommandEntry{
        .word = "allow-sharding",
        .kind = credentialed,
        .group = network,
        .summary = "Allow data distribution across the network; asks where to discover nodes",
        .notices = k_allow_sharding_notices,
        .extra_line = ExtraLine::whole,
        .extra_prompt = k_discover_prompt},
    CommandEntry{.word = "allow-subscriptions",
                 .kind = credentialed,
                 .group = settings,
                 .summary = "Allow subscriptions"},
    CommandEntry{.word = "clean-snapshots-for-keyspace",
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Delete the snapshots of a keyspace",
                 .arguments = k_keyspace_args},
    CommandEntry{.word = "create-keyspace",
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Create a keyspace; options left out are off, the cache 0",
                 .arguments = k_new_keyspace_args,
                 .completion = Completion::with_distributed},
    CommandEntry{.word = "create-owner",
                 .kind = credentialed,
                 .group = owners,
                 .summary = "Create an owner",
                 .arguments = k_credentials_args},
    CommandEntry{.word = "create-peers_network",
                 .kind = credentialed,
                 .group = network,
                 .summary = "Create the network of peers"},
    CommandEntry{.word = "create-store",
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Create a store",
                 .arguments = k_store_args},
    CommandEntry{.word = "create-superowner",
                 .kind = plain,
                 .group = owners,
                 .summary = "Create the superowner, once, from this machine (no credentials asked)",
                 .arguments = k_credentials_args},
    CommandEntry{.word = "default-permits",
                 .kind = credentialed,
                 .group = settings,
                 .summary = "Set the default permits",
                 .arguments = k_permits_args},
    CommandEntry{.word = "disable-reports",
                 .kind = plain,
                 .group = settings,
                 .summary = "Disable reporting issues and bugs"},
    CommandEntry{.word = "do-snapshots-for-keyspace",
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Start taking snapshots of a keyspace",
                 .arguments = k_keyspace_args},
    CommandEntry{.word = "enable-reports",
                 .kind = plain,
                 .group = settings,
                 .summary = "Enable reporting issues and bugs"},
    CommandEntry{.word = "exit", .kind = end, .group = console, .summary = "Leave the console"},
    CommandEntry{.word = "expiration-check",
                 .kind = credentialed,
                 .group = settings,
                 .summary = "Set the expiration check interval",
                 .arguments = k_seconds_args},
    CommandEntry{.word = "generate-new-secret",
                 .kind = local,
                 .group = secret,
                 .summary = "Print a new production secret",
                 .action = LocalAction::new_secret},
    CommandEntry{.word = "get-structure-available",
                 .kind = credentialed,
                 .group = owners,
                 .summary = "Show the stores and keyspaces an owner may use",
                 .form = PromptForm::owner},
    CommandEntry{.word = "grant-to",
                 .kind = credentialed,
                 .group = owners,
                 .summary = "Give an owner access to a store",
                 .arguments = k_grant_args},
    CommandEntry{.word = "help",
                 .kind = help,
                 .group = console,
                 .summary = "List the commands, or describe one",
                 .arguments = k_help_args,
                 .terminal_only = true},
    CommandEntry{.word = "list-owners",
                 .kind = credentialed,
                 .group = owners,
                 .summary = "List the owners and their stores"},
    CommandEntry{.word = "logout",
                 .kind = local,
                 .group = console,
                 .summary = "Forget the credentials this console remembers",
                 .action = LocalAction::logout,
                 .terminal_only = true},
    CommandEntry{.word = "quit",
                 .kind = end,
                 .group = console,
                 .summary = "Leave the console",
                 .terminal_only = true},
    CommandEntry{.word = "remove-keyspace",
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Remove a keyspace",
                 .arguments = k_keyspace_args,
                 .completion = Completion::without_distributed},
    CommandEntry{.word = "remove-owner",
                 .kind = credentialed,
                 .group = owners,
                 .summary = "Remove an owner",
                 .arguments = k_username_args},
    CommandEntry{.word = "remove-store",
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Remove a store and its keyspaces",
                 .arguments = k_store_args},
    CommandEntry{.word = "reset-permits",
                 .kind = credentialed,
                 .group = settings,
                 .summary = "Reset the permits to their defaults"},
    CommandEntry{.word = "restart",
                 .kind = local,
                 .group = console,
                 .summary = "Stop the engine and start it again",
                 .action = LocalAction::restart},
    CommandEntry{.word = "restrict-sharding",
                 .kind = credentialed,
                 .group = network,
                 .summary = "Restrict data distribution across the network",
                 .notices = k_restrict_sharding_notices},
    CommandEntry{.word = "restrict-subscriptions",
                 .kind = credentialed,
                 .group = settings,
                 .summary = "Restrict subscriptions"},
    CommandEntry{.word = "revoke-from",
                 .kind = credentialed,
                 .group = owners,
                 .summary = "Take an owner's access to a store away",
                 .arguments = k_grant_args},
    CommandEntry{.word = "set-prod-secret",
                 .kind = credentialed,
                 .group = secret,
                 .summary = "Replace the production secret (44 characters or more)",
                 .arguments = k_secret_args,
                 .notices = k_set_secret_notices},
    CommandEntry{.word = "setup",
                 .kind = plain,
                 .group = settings,
                 .summary = "Set the host and port the engine listens on, from this machine",
                 .arguments = k_setup_args},
    CommandEntry{.word = "snapshot-rate",
                 .kind = credentialed,
                 .group = settings,
                 .summary = "Set the snapshot rate",
                 .arguments = k_rate_args},
    CommandEntry{.word = "stop-snapshots-for-keyspace",
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Stop taking snapshots of a keyspace",
                 .arguments = k_keyspace_args},
    CommandEntry{.word = "tls-paths",
                 .kind = plain,
                 .group = settings,
                 .summary = "Set the TLS certificate and key files, from this machine",
                 .arguments = k_tls_args},
    CommandEntry{.word = "update-cache-compression",
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Turn a keyspace's cache compression on or off",
                 .arguments = k_compression_args},
    CommandEntry{.word = "whitelist-peers",
                 .kind = bare,
                 .group = network,
                 .summary = "Add peers to the whitelist, from this machine",
                 .arguments = k_peers_args},
    CommandEntry{.word = "whitelist-sharding_nodes",
                 .kind = credentialed,
                 .group = network,
                 .summary = "Add nodes to the sharding whitelist; asks for the list",
                 .arguments = k_nodes_args,
                 .notices = k_whitelist_nodes_notices,
                 .extra_line = ExtraLine::split,
                 .extra_prompt = k_nodes_prompt},
};

constexpr std::size_t k_commands_for_any_input =
    std::ranges::count(k_commands, false, &CommandEntry::terminal_only);
static_assert(k_commands_for_any_input == 34);
static_assert(std::ranges::is_sorted(k_commands, {}, &CommandEntry::word));

}  // namespace

const CommandEntry* find_command(std::string_view word, bool on_terminal) {
    const auto it = std::ranges::lower_bound(k_commands, word, {}, &CommandEntry::word);
    if (it == k_commands.end() || it->word != word) return nullptr;
    return it->terminal_only && !on_terminal ? nullptr : &*it;
}

std::span<const CommandEntry> command_table() { return k_commands; }

}  // namespace quillmar::console
