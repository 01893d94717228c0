// SPDX-License-Identifier: Apache-2.0
#include "console/command_table.hpp"

#include <algorithm>
#include <array>

#include "commands/engine_requests.hpp"

namespace quillmar::console {

namespace {

// Holds the table of console commands and looks words up in it. A row joins a command's grammar
// with its kind, group and summary and, where needed, with notices, a local action or an extra
// line to ask for. find_command bisects the table by word, then drops a row that the asking source
// does not know; command_table hands out all rows unfiltered. Checks at compile time guard what
// this rests on: the order of words, an action on local rows alone, and one row for each engine
// command.
constexpr Notice k_restrict_sharding_notice{
    "You will restrict data distribution across the network for this node. Please provide "
    "superowner credentials\n",
    Stream::out};
// A notice names its stream beside its text, and its line feeds are part of that text: this one
// ends in two, the notices for restricting and for whitelisting in one.
constexpr Notice k_allow_sharding_notice{
    "You will allow data distribution across the network for this node. Please provide "
    "superowner credentials\n\n",
    Stream::err};
constexpr Notice k_whitelist_nodes_notice{
    "You will add new nodes into network's whitelist. Please provide superowner credentials\n",
    Stream::out};
// Goes with the notice after it: k_set_secret_notices holds both, in this order, for the row that
// replaces the production secret.
constexpr Notice k_new_secret_notice{
    "Quillmar will remove initial secret and set a new one. In order to start the engine you "
    "will have to set environment variable QUILLMAR_PROD_SECRET with a new secret.\n",
    Stream::err};
// The number is written out by hand in this text. A static_assert below compares it with the
// engine's k_min_secret_length, so changing that constant alone stops the build until the words
// follow.
constexpr Notice k_secret_length_notice{
    "New secret has to be 44 characters or longer. You can generate it with "
    "`generate-new-secret`.\n",
    Stream::err};
// Ends in a line feed, so the cursor is on a new line for the answer. Its row takes that answer
// with ExtraLine::whole.
constexpr Notice k_discover_prompt{
    "Discover nodes (put address of DNS discovery server or address of the particular node to "
    "discover): \n",
    Stream::err};
// Has no line feed, so the answer follows on the same line. Its row uses ExtraLine::split, unlike
// the discovery prompt's.
constexpr Notice k_nodes_prompt{"List of nodes: ", Stream::out};

// These arrays differ in length yet fill the same field of a row. They stand at namespace scope so
// that they last as long as the table that refers to them; a row without notices leaves the field
// out.
constexpr std::array k_restrict_sharding_notices{k_restrict_sharding_notice};
constexpr std::array k_allow_sharding_notices{k_allow_sharding_notice};
constexpr std::array k_whitelist_nodes_notices{k_whitelist_nodes_notice};
constexpr std::array k_set_secret_notices{k_new_secret_notice, k_secret_length_notice};

// `help` is one of the console's own words, so its grammar is put together in this file from this
// array, while the engine's commands bring theirs from `protocol`.
constexpr std::array k_help_args{Argument{{}, "command", true}};

namespace engine = protocol;
using enum Kind;
using enum Group;

// Sorted by word, so lookup can bisect.
constexpr std::array k_commands{
    CommandEntry{
        .grammar = engine::k_allow_sharding,
        .kind = credentialed,
        .group = network,
        .summary = "Allow data distribution across the network; asks where to discover nodes",
        .notices = k_allow_sharding_notices,
        .extra_line = ExtraLine::whole,
        .extra_prompt = k_discover_prompt},
    CommandEntry{.grammar = engine::k_allow_subscriptions,
                 .kind = credentialed,
                 .group = settings,
                 .summary = "Allow subscriptions"},
    CommandEntry{.grammar = engine::k_clean_snapshots,
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Delete the snapshots of a keyspace"},
    CommandEntry{.grammar = engine::k_create_keyspace,
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Create a keyspace; options left out are off, the cache 0"},
    CommandEntry{.grammar = engine::k_create_owner,
                 .kind = credentialed,
                 .group = owners,
                 .summary = "Create an owner"},
    CommandEntry{.grammar = engine::k_create_peers_network,
                 .kind = credentialed,
                 .group = network,
                 .summary = "Create the network of peers"},
    CommandEntry{.grammar = engine::k_create_store,
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Create a store"},
    CommandEntry{
        .grammar = engine::k_create_superowner,
        .kind = plain,
        .group = owners,
        .summary = "Create the superowner, once, from this machine (no credentials asked)"},
    CommandEntry{.grammar = engine::k_default_permits,
                 .kind = credentialed,
                 .group = settings,
                 .summary = "Set the default permits"},
    CommandEntry{.grammar = engine::k_disable_reports,
                 .kind = plain,
                 .group = settings,
                 .summary = commands::k_disable_reports_summary},
    CommandEntry{.grammar = engine::k_do_snapshots,
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Start taking snapshots of a keyspace"},
    CommandEntry{.grammar = engine::k_enable_reports,
                 .kind = plain,
                 .group = settings,
                 .summary = commands::k_enable_reports_summary},
    CommandEntry{
        .grammar = {"exit"}, .kind = end, .group = console, .summary = "Leave the console"},
    CommandEntry{.grammar = engine::k_expiration_check,
                 .kind = credentialed,
                 .group = settings,
                 .summary = "Set the expiration check interval"},
    CommandEntry{.grammar = {"generate-new-secret"},
                 .kind = local,
                 .group = secret,
                 .summary = "Print a new production secret",
                 .action = LocalAction::new_secret},
    CommandEntry{.grammar = engine::k_get_structure_available,
                 .kind = credentialed,
                 .group = owners,
                 .summary = "Show the stores and keyspaces an owner may use",
                 .form = PromptForm::owner},
    CommandEntry{.grammar = engine::k_grant_to,
                 .kind = credentialed,
                 .group = owners,
                 .summary = "Give an owner access to a store"},
    CommandEntry{.grammar = {"help", k_help_args},
                 .kind = help,
                 .group = console,
                 .summary = "List the commands, or describe one",
                 .known_in = KnownIn::terminals_and_scripts},
    CommandEntry{.grammar = engine::k_list_owners,
                 .kind = credentialed,
                 .group = owners,
                 .summary = "List the owners and their stores"},
    CommandEntry{.grammar = {"logout"},
                 .kind = local,
                 .group = console,
                 .summary = "Forget the credentials this console remembers",
                 .action = LocalAction::logout,
                 .known_in = KnownIn::terminals},
    CommandEntry{.grammar = {"quit"},
                 .kind = end,
                 .group = console,
                 .summary = "Leave the console",
                 .known_in = KnownIn::terminals},
    CommandEntry{.grammar = engine::k_remove_keyspace,
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Remove a keyspace"},
    CommandEntry{.grammar = engine::k_remove_owner,
                 .kind = credentialed,
                 .group = owners,
                 .summary = "Remove an owner"},
    CommandEntry{.grammar = engine::k_remove_store,
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Remove a store and its keyspaces"},
    CommandEntry{.grammar = engine::k_reset_permits,
                 .kind = credentialed,
                 .group = settings,
                 .summary = "Reset the permits to their defaults"},
    CommandEntry{.grammar = {"restart"},
                 .kind = local,
                 .group = console,
                 .summary = "Stop the engine and start it again",
                 .action = LocalAction::restart},
    CommandEntry{.grammar = engine::k_restrict_sharding,
                 .kind = credentialed,
                 .group = network,
                 .summary = "Restrict data distribution across the network",
                 .notices = k_restrict_sharding_notices},
    CommandEntry{.grammar = engine::k_restrict_subscriptions,
                 .kind = credentialed,
                 .group = settings,
                 .summary = "Restrict subscriptions"},
    CommandEntry{.grammar = engine::k_revoke_from,
                 .kind = credentialed,
                 .group = owners,
                 .summary = "Take an owner's access to a store away"},
    CommandEntry{.grammar = engine::k_set_prod_secret,
                 .kind = credentialed,
                 .group = secret,
                 .summary = "Replace the production secret",
                 .notices = k_set_secret_notices},
    CommandEntry{.grammar = engine::k_setup,
                 .kind = plain,
                 .group = settings,
                 .summary = "Set the host and port the engine listens on, from this machine"},
    CommandEntry{.grammar = engine::k_snapshot_rate,
                 .kind = credentialed,
                 .group = settings,
                 .summary = "Set the snapshot rate"},
    CommandEntry{.grammar = engine::k_stop_snapshots,
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Stop taking snapshots of a keyspace"},
    CommandEntry{.grammar = engine::k_tls_paths,
                 .kind = plain,
                 .group = settings,
                 .summary = "Set the TLS certificate and key files, from this machine"},
    CommandEntry{.grammar = engine::k_update_cache_compression,
                 .kind = credentialed,
                 .group = stores,
                 .summary = "Turn a keyspace's cache compression on or off"},
    CommandEntry{.grammar = engine::k_whitelist_peers,
                 .kind = plain,
                 .group = network,
                 .summary = "Add peers to the whitelist, from this machine"},
    CommandEntry{.grammar = engine::k_whitelist_sharding_nodes,
                 .kind = credentialed,
                 .group = network,
                 .summary = "Add nodes to the sharding whitelist; asks for the list",
                 .notices = k_whitelist_nodes_notices,
                 .extra_line = ExtraLine::split,
                 .extra_prompt = k_nodes_prompt},
};

// Whether `text` holds `number` in decimal.
constexpr bool mentions(std::string_view text, std::size_t number) {
    // Twenty places hold the largest 64-bit number, 18446744073709551615. The digits are made by
    // hand in a fixed array so that the whole check can run at compile time.
    std::array<char, 20> digits{};
    std::size_t start = digits.size();
    // The body runs once even for 0, which gives "0"; a plain while loop would leave no digits,
    // and an empty text is found in any text.
    do {
        // Digits come out last first, so they are filled in from the end. For 44, a 4 goes to
        // place 19 and a 4 to place 18; start is then 18 and the view below is the two characters
        // "44".
        digits[--start] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    return text.contains(std::string_view(digits.data() + start, digits.size() - start));
}
// The notice's fixed words state the engine's least secret length.
static_assert(mentions(k_secret_length_notice.text, protocol::grammar::k_min_secret_length));

// The one key for the order check, the count and the lookup. The bisection is right only if it
// compares by the same key the table was checked with.
constexpr std::string_view word_of(const CommandEntry& entry) { return entry.grammar.word; }
// Words are compared character by character, whatever their group: `help`, then `logout`, then
// `quit`. A row in the wrong place stops the build here; otherwise lower_bound could miss a
// command that is in the table.
static_assert(std::ranges::is_sorted(k_commands, {}, word_of));
// A local command says what it does, and only a local one: a new row that
// forgets its action does not compile.
static_assert(std::ranges::all_of(k_commands, [](const CommandEntry& entry) {
    // Comparing the two answers checks both directions at once. `logout` is local and has an
    // action, true and true; `exit` is not local and has none, false and false. A row with only
    // one of the two fails.
    return (entry.kind == Kind::local) == (entry.action != LocalAction::none);
}));
// Every command the engine takes has its entry.
static_assert(std::ranges::all_of(protocol::k_engine_commands, [](const auto* grammar) {
    // Exactly one, so a missing row and a doubled one both stop the build. The check starts from
    // the engine's list, so the console's own words, such as `logout`, need not be in that list.
    return std::ranges::count(k_commands, grammar->word, word_of) == 1;
}));

}  // namespace

// Null means either that no row has the word or that this source does not know it; the caller
// cannot tell which. A pointer that is returned leads into the constant table, so it stays valid
// and is not to be freed.
const CommandEntry* find_command(std::string_view word, CommandSource source) {
    // Finds the first row whose word is not less than the one asked for, which need not be a
    // match: "hel" lands on `help`. The comparison of words on the next line turns that away, so
    // shortened words are not accepted. The test for the end must come first, because a word after
    // the last row leaves nothing to read.
    const auto it = std::ranges::lower_bound(k_commands, word, {}, word_of);
    if (it == k_commands.end() || word_of(*it) != word) return nullptr;
    // Asked only after the word has matched. `quit` and `logout`, for example, are marked
    // KnownIn::terminals, and a source that `knows` refuses gets the same null as for a word that
    // does not exist.
    return knows(source, *it) ? &*it : nullptr;
}

// Rows come in order of word, not of group, and include those that find_command hides from some
// sources; a caller that lists commands for one source has to filter and group them itself. The
// span refers to the constant table, so it may be kept.
std::span<const CommandEntry> command_table() { return k_commands; }

}  // namespace quillmar::console
