// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <sstream>

#include "cli/parse_command_line.hpp"
#include "cli/run_command.hpp"
#include "cli/texts.hpp"

namespace quillmar::cli {
namespace {

// Colour is switched on here, yet the expected text has no escape sequences: help and version are
// printed plain, followed by one line feed.
TEST(Dispatch, HelpAndVersionPrintTheirTextOnStandardError) {
    auto runtime = Runtime::build();
    // Stops the test before the dereference below if no runtime could be built.
    ASSERT_TRUE(runtime.has_value());
    const std::pair<Command, std::string> cases[] = {
        {{"help", {}}, std::string(HELP_TEXT) + "\n"},
        {{"version", {}}, std::string(VERSION_TEXT) + "\n"},
    };
    for (const auto& [command, text] : cases) {
        std::ostringstream out, err;
        term::Output output(out, err, true);
        EXPECT_EQ(run_command(command, output, *runtime), k_success_status);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), text);
    }
}

TEST(Dispatch, EndsWithTheStatusOfHowItEnded) {
    EXPECT_EQ(exit_status(ParseEnd::printed_help), k_success_status);
    EXPECT_EQ(exit_status(ParseEnd::malformed), k_usage_status);

    auto runtime = Runtime::build();
    ASSERT_TRUE(runtime.has_value());
    std::ostringstream out, err;
    term::Output output(out, err, true);
    // A name that the dispatcher does not know ends with the usage status and prints nothing on
    // either stream, so any message about it has to come from elsewhere.
    EXPECT_EQ(run_command({"no-such-subcommand", {}}, output, *runtime), k_usage_status);
    EXPECT_EQ(out.str() + err.str(), "");
}

}  // namespace
}  // namespace quillmar::cli
