// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <sstream>

#include "term/output.hpp"

namespace quillmar::term {
namespace {

TEST(Output, OneDecisionGovernsBothStreams) {
    std::ostringstream out, err;
    Output colour(out, err, true);
    colour.out_line("Engine started", bright_yellow);
    colour.err_line("Engine has not started", bold_red);
    colour.out_text("quillmar> ", bright_yellow);
    EXPECT_EQ(out.str(), "\x1b[38;5;11mEngine started\x1b[0m\n\x1b[38;5;11mquillmar> \x1b[0m");
    EXPECT_EQ(err.str(), "\x1b[31m\x1b[1mEngine has not started\x1b[0m\n");

    std::ostringstream plain_out, plain_err;
    Output no_colour(plain_out, plain_err, false);
    no_colour.err_line("Engine has not started", bold_red);
    EXPECT_EQ(plain_err.str(), "Engine has not started\n");
}

TEST(Output, OnTheErrorStreamEverythingGoesToStandardError) {
    std::ostringstream out, err;
    const Output output(out, err, true, true);
    Output messages = output.on_error_stream();
    messages.out_line("Engine started", bright_yellow);
    messages.err_line("Status: true");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "\x1b[38;5;11mEngine started\x1b[0m\nStatus: true\n");
    EXPECT_TRUE(messages.err_is_terminal());
}

}  // namespace
}  // namespace quillmar::term
