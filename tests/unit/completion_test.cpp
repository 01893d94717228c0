// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "console/command_table.hpp"
#include "console/completion.hpp"
#include "console/help.hpp"

namespace quillmar::console {
namespace {

// Checks console completion and the help texts, using the command table as the measure where a
// check covers every command. Completion cases give the text before the cursor and expect the text
// to insert and the choices to show. The help test looks up each table entry in the listing and
// then pins a few texts word for word. A new command can change the expected choices here, for
// example one that starts with "create-".
TEST(Completion, CommandWordsThenTheKeywordsOfThatCommand) {
    // A single match inserts its remainder and a space, with no choices. Several matches insert
    // what they share beyond the typed part: "cr" grows by "eate-", while "create-s" is already
    // all that its two matches share. Where a free value belongs, as after "username ", nothing is
    // offered, and a keyword already used, such as "persistent", is not offered again.
    const struct {
        std::string before_cursor;
        std::string insert;
        std::vector<std::string> choices;
    } cases[] = {
        {"li", "st-owners ", {}},
        {"  he", "lp ", {}},
        {"cr",
         "eate-",
         {"create-keyspace", "create-owner", "create-peers_network", "create-store",
          "create-superowner"}},
        {"create-s", "", {"create-store", "create-superowner"}},
        {"exit", " ", {}},
        {"x", "", {}},
        {"help gr", "ant-to ", {}},
        {"help grant-to ", "", {}},
        {"grant-to ", "", {"username", "store"}},
        {"grant-to u", "sername ", {}},
        {"grant-to username ", "", {}},  // the user name goes here
        {"grant-to username alice ", "store ", {}},
        {"grant-to username alice st", "ore ", {}},
        {"create-keyspace store s keyspace k persistent ",
         "",
         {"distributed", "cache", "compression"}},
        {"create-keyspace store s keyspace k c", "", {"cache", "compression"}},
        {"default-permits ", "", {}},
        {"bogus ", "", {}},
        {"list-owners \xff", "", {}},
    };
    for (const auto& c : cases) {
        const auto result = complete_console_line(c.before_cursor);
        EXPECT_EQ(result.insert, c.insert) << c.before_cursor;
        EXPECT_EQ(result.choices, c.choices) << c.before_cursor;
    }
    // With nothing typed every command matches, so the count must equal the size of the table.
    EXPECT_EQ(complete_console_line("").choices.size(), command_table().size())
        << "every command word, help, logout and quit included";
}

TEST(Help, ListsEveryCommandOnceUnderItsGroupWithItsArguments) {
    const std::string listing = help_listing();
    for (const CommandEntry& entry : command_table()) {
        // Usage and summary are searched for as one text, so a summary standing under the wrong
        // command fails.
        const std::string line = "  " + usage(entry) + "\n      " + std::string(entry.summary);
        const std::size_t at = listing.find(line);
        EXPECT_NE(at, std::string::npos) << entry.grammar.word;
        if (at != std::string::npos) {
            // Starting one character past the first hit finds a repeat but not the same hit again.
            EXPECT_EQ(listing.find(line, at + 1), std::string::npos) << entry.grammar.word;
        }
    }
    EXPECT_TRUE(listing.starts_with("Owners and access\n"));
    EXPECT_NE(listing.find("\n\nConsole\n"), std::string::npos);

    EXPECT_EQ(usage(*find_command("create-keyspace")),
              "create-keyspace store <store> keyspace <keyspace> [persistent] [distributed] "
              "[cache <entries>] [compression]");
    EXPECT_EQ(usage(*find_command("whitelist-peers")), "whitelist-peers <address>...");
    EXPECT_NE(listing.find("  set-prod-secret <secret>\n"
                           "      Replace the production secret (44 characters or more)\n"),
              std::string::npos)
        << "the engine's least secret length";
    // The extra line about the password follows the summary with the same indent; "quit" below has
    // no such line and ends after its summary.
    EXPECT_EQ(help_for("get-structure-available"),
              "get-structure-available\n  Show the stores and keyspaces an owner may use\n"
              "  Asks for an owner's user name and password.\n");
    EXPECT_EQ(help_for("quit"), "quit\n  Leave the console\n");
    // Lookup is case-sensitive: the completion cases know "exit", but "Exit" finds nothing.
    EXPECT_EQ(help_for("Exit"), std::nullopt);
}

}  // namespace
}  // namespace quillmar::console
