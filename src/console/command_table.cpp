#include "console/command_table.hpp"

#include <algorithm>
#include <array>

namespace quillmar::console {

namespace {

constexpr Notice N1{
    "You will restrict data distribution across the network for this node. Please provide "
    "superowner credentials\n",
    Stream::out};
constexpr Notice N2{
    "You will allow data distribution across the network for this node. Please provide "
    "superowner credentials\n\n",
    Stream::err};
constexpr Notice N3{
    "You will add new nodes into network's whitelist. Please provide superowner credentials\n",
    Stream::out};
constexpr Notice N4{
    "Quillmar will remove initial secret and set a new one. In order to start the engine you "
    "will have to set environment variable QUILLMAR_PROD_SECRET with a new secret.\n",
    Stream::err};
constexpr Notice N5{
    "New secret has to be 44 characters or longer. You can generate it with "
    "`generate-new-secret`.\n",
    Stream::err};
constexpr Notice DISCOVER_PROMPT{
    "Discover nodes (put address of DNS discovery server or address of the particular node to "
    "discover): \n",
    Stream::err};
constexpr Notice NODES_PROMPT{"List of nodes: ", Stream::out};

constexpr std::array k_restrict_sharding_notices{N1};
constexpr std::array k_allow_sharding_notices{N2};
constexpr std::array k_whitelist_nodes_notices{N3};
constexpr std::array k_set_secret_notices{N4, N5};

constexpr CommandEntry credentialed(std::string_view word) {
    return {.word = word, .kind = Kind::credentialed};
}
constexpr CommandEntry plain(std::string_view word) { return {.word = word, .kind = Kind::plain}; }

// Sorted by word, so lookup can bisect.
constexpr std::array k_commands{
    CommandEntry{.word = "allow-sharding",
                 .kind = Kind::credentialed,
                 .notices = k_allow_sharding_notices,
                 .extra_line = ExtraLine::whole,
                 .extra_prompt = DISCOVER_PROMPT},
    credentialed("allow-subscriptions"),
    credentialed("clean-snapshots-for-keyspace"),
    CommandEntry{.word = "create-keyspace",
                 .kind = Kind::credentialed,
                 .completion = Completion::with_distributed},
    credentialed("create-owner"),
    credentialed("create-peers_network"),
    credentialed("create-store"),
    plain("create-superowner"),
    credentialed("default-permits"),
    plain("disable-reports"),
    credentialed("do-snapshots-for-keyspace"),
    plain("enable-reports"),
    CommandEntry{.word = "exit", .kind = Kind::end},
    credentialed("expiration-check"),
    CommandEntry{.word = "generate-new-secret", .kind = Kind::local, .action = LocalAction::new_secret},
    CommandEntry{.word = "get-structure-available", .kind = Kind::credentialed, .form = PromptForm::owner},
    credentialed("grant-to"),
    credentialed("list-owners"),
    CommandEntry{.word = "remove-keyspace",
                 .kind = Kind::credentialed,
                 .completion = Completion::without_distributed},
    credentialed("remove-owner"),
    credentialed("remove-store"),
    credentialed("reset-permits"),
    CommandEntry{.word = "restart", .kind = Kind::local, .action = LocalAction::restart},
    CommandEntry{.word = "restrict-sharding",
                 .kind = Kind::credentialed,
                 .notices = k_restrict_sharding_notices},
    credentialed("restrict-subscriptions"),
    credentialed("revoke-from"),
    CommandEntry{.word = "set-prod-secret",
                 .kind = Kind::credentialed,
                 .notices = k_set_secret_notices},
    plain("setup"),
    credentialed("snapshot-rate"),
    credentialed("stop-snapshots-for-keyspace"),
    plain("tls-paths"),
    credentialed("update-cache-compression"),
    CommandEntry{.word = "whitelist-peers", .kind = Kind::bare},
    CommandEntry{.word = "whitelist-sharding_nodes",
                 .kind = Kind::credentialed,
                 .notices = k_whitelist_nodes_notices,
                 .extra_line = ExtraLine::split,
                 .extra_prompt = NODES_PROMPT},
};

static_assert(k_commands.size() == 34);
static_assert(std::ranges::is_sorted(k_commands, {}, &CommandEntry::word));

}  // namespace

const CommandEntry* find_command(std::string_view word) {
    const auto it = std::ranges::lower_bound(k_commands, word, {}, &CommandEntry::word);
    return it != k_commands.end() && it->word == word ? &*it : nullptr;
}

std::span<const CommandEntry> command_table() { return k_commands; }

}  // namespace quillmar::console
