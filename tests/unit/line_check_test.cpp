// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/line_check.hpp"
#include "text/unicode.hpp"

namespace quillmar::console {
namespace {

// Judges console lines by their keywords and checks the suggestions for mistyped commands.
// problem_of splits a line at white space, looks up its first word as a command, then gives the
// entry and the words to line_problem. An empty result means there is nothing to object to. The
// lookup reads words.front(), so a line in the table needs at least one word.
std::optional<std::string> problem_of(std::string_view line) {
    const auto words = text::split_white_space(line);
    const CommandEntry* entry = find_command(words.front(), true);
    EXPECT_NE(entry, nullptr) << line;
    // EXPECT_NE records the failure but does not leave the function, so the null entry is caught
    // here. The empty result also stands for a good line; it is the recorded failure that keeps an
    // unknown command from passing as one.
    if (entry == nullptr) return std::nullopt;
    return line_problem(*entry, words);
}

TEST(LineProblem, NamesTheWordTheEngineWouldRefuse) {
    // Position decides what is a keyword: in `create-owner username password password x` the first
    // `password` is the value of `username`, the second the keyword. `persistent` takes no value,
    // so the `y` behind it is read as a keyword of its own. An unknown keyword is reported ahead
    // of a missing one: `create-store stor y` names `stor`, not the absent `store`.
    const struct {
        std::string_view line;
        std::optional<std::string> problem;
    } cases[] = {
        // Lines the engine takes, options in any order included.
        {"create-store store s", std::nullopt},
        {"create-owner username password password x", std::nullopt},
        {"create-keyspace store s keyspace k", std::nullopt},
        {"create-keyspace keyspace k store s persistent distributed cache 10 compression",
         std::nullopt},
        {"setup", std::nullopt},
        {"setup port 0", std::nullopt},
        {"setup host ::1 port 65535", std::nullopt},
        {"update-cache-compression store s keyspace k compression n", std::nullopt},
        // Keyspace options that removal ignores are the engine's to take.
        {"remove-keyspace store s keyspace k persistent", std::nullopt},
        // Commands whose words are not keywords are never judged here.
        {"list-owners anything", std::nullopt},
        {"default-permits lots", std::nullopt},
        {"whitelist-peers", std::nullopt},
        {"set-prod-secret short", std::nullopt},

        {"create-store", "Missing keyword `store`"},
        {"create-keyspace", "Missing keywords `store`, `keyspace`"},
        {"remove-keyspace keyspace k", "Missing keyword `store`"},
        {"create-store store", "Missing value after `store`"},
        {"create-store stor y", "Unknown keyword `stor`, did you mean `store`?"},
        {"create-store name y", "Unknown keyword `name`"},
        {"create-keyspace store s keyspace k persistant",
         "Unknown keyword `persistant`, did you mean `persistent`?"},
        {"create-keyspace store s keyspace k persistent y", "Unknown keyword `y`"},
        {"create-keyspace store s keyspace k cache lots", "`cache` must be a number"},
        {"create-keyspace store s keyspace k cache -1", "`cache` must be a number"},
        {"create-keyspace store s keyspace k cache", "Missing value after `cache`"},
        {"update-cache-compression store s keyspace k compression yes",
         "`compression` must be y or n"},
        {"setup hots h", "Unknown keyword `hots`, did you mean `host`?"},
        {"setup port 70000", "`port` must be between 0 and 65535"},
        {"setup port http", "`port` must be a number"},
        {"tls-paths cert c", "Missing keyword `key`"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(problem_of(c.line), c.problem) << c.line;
}

TEST(NearestCommand, SuggestsOnlyASlipForAWordThatConsoleKnows) {
    struct Case {
        std::string_view typed;
        CommandSource source;
        // Empty where no command may be suggested; the comparison then fails on any suggestion at
        // all.
        std::optional<std::string_view> meant;
    };
    const Case cases[] = {
        {"create-stor", CommandSource::terminal, "create-store"},
        {"list-owner", CommandSource::script, "list-owners"},
        {"lgout", CommandSource::terminal, "logout"},
        {"lgout", CommandSource::script, std::nullopt},  // a terminal's word alone
        {"hepl", CommandSource::script, "help"},
        {"frobnicate", CommandSource::terminal, std::nullopt},
        {"exit", CommandSource::terminal, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearest_command(c.typed, c.source), c.meant) << c.typed;
}

}  // namespace
}  // namespace quillmar::console
