// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "cli/documented_facts.hpp"
#include "platform/environment_variables.hpp"
#include "quillmar_external_utils/kept_files.hpp"

namespace quillmar::cli {
namespace {

// Each text of the tables fills in, and what stands on one line of the
// README's tables or of a footer holds neither a line feed nor a cell's bar.
TEST(DocumentedFacts, EveryTextOfTheTablesFillsInAndFitsItsPlace) {
    // Applies the rules for one text; owner only names the row in a failure message. The rules are
    // checked after with_facts, because a fact filled in could itself break the layout.
    const auto expect_fits = [](std::string_view owner, std::string_view text, bool one_line) {
        const std::string filled = with_facts(text);
        // An @ that survives filling counts as a place left unfilled.
        EXPECT_EQ(filled.find('@'), std::string::npos) << owner << ": " << filled;
        EXPECT_EQ(filled.find('\n'), std::string::npos) << owner << ": " << filled;
        if (one_line) {
            // In a Markdown table a bar would end the cell early.
            EXPECT_EQ(filled.find('|'), std::string::npos) << owner << ": " << filled;
        }
        // An odd number of backticks means that a code span is never closed.
        EXPECT_EQ(std::ranges::count(filled, '`') % 2, 0) << owner << ": " << filled;
    };
    for (const auto& row : platform::k_variables) {
        expect_fits(row.name, row.summary, true);
        expect_fits(row.name, row.unset, true);
        // The details stand outside the table cells, so a bar is allowed there, though a line feed
        // is not.
        expect_fits(row.name, row.details, false);
    }
    for (const auto& row : external_utils::k_kept_files) {
        expect_fits(row.relative, row.summary, true);
        expect_fits(row.relative, row.details, false);
    }
}

TEST(DocumentedFacts, AFooterLineIsPlainTextWithItsFacts) {
    using platform::Variable;
    struct Case {
        Variable variable;
        std::string line;
    };
    // The first row has its default filled in, 256 * 1024 * 1024 = 268435456; the second ends
    // without an unset clause.
    const Case cases[] = {
        {Variable::quillmar_max_answer,
         "QUILLMAR_MAX_ANSWER: Bytes an answer of the engine may hold before its line feed "
         "(unset: 268435456 (256 MiB))."},
        {Variable::quillmar_log,
         "QUILLMAR_LOG: Set to error to see on standard error why a configuration file could "
         "not be read or written."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(footer_line(c.variable), c.line);
}

}  // namespace
}  // namespace quillmar::cli
