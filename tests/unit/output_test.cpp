// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>

#include "term/output.hpp"

namespace quillmar::term {
namespace {

// Checks the bytes Output puts on its two streams: colour codes, braced control characters and
// context lines. String streams take the place of a terminal, and the constructor is told
// separately whether to colour and which streams count as terminals, so the combinations can be
// tried without one. Colour and bracing are independent: a context line is braced with colour off.
TEST(Output, OneDecisionGovernsBothStreams) {
    std::ostringstream out, err;
    Output colour(out, err, true);
    colour.out_line("Engine started", bright_yellow);
    colour.err_line("Engine has not started", bold_red);
    colour.out_text("quillmar> ", bright_yellow);
    // The reset code comes before the line feed, and out_text, unlike out_line, adds no line feed.
    EXPECT_EQ(out.str(), "\x1b[38;5;11mEngine started\x1b[0m\n\x1b[38;5;11mquillmar> \x1b[0m");
    EXPECT_EQ(err.str(), "\x1b[31m\x1b[1mEngine has not started\x1b[0m\n");

    std::ostringstream plain_out, plain_err;
    Output no_colour(plain_out, plain_err, false);
    no_colour.err_line("Engine has not started", bold_red);
    EXPECT_EQ(plain_err.str(), "Engine has not started\n");
}

TEST(Output, OnTheErrorStreamEverythingGoesToStandardError) {
    std::ostringstream out, err;
    const Output output(out, err, true, {.out = false, .err = true});
    Output messages = output.on_error_stream();
    messages.out_line("Engine started", bright_yellow);
    messages.err_line("Status: true");
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "\x1b[38;5;11mEngine started\x1b[0m\nStatus: true\n");
    EXPECT_TRUE(messages.err_is_terminal());
    // Stream::out of `messages` leads to the error stream, so its text is braced as for a
    // terminal, although `output` was told that its own out is none.
    EXPECT_EQ(messages.outside_text(Stream::out, "\x1b[2J"), "\\u{1b}[2J");
}

// Each stream's own kind decides, so `status > file` on a terminal still
// writes the bytes, and its warnings on the terminal are braced.
TEST(Output, OutsideTextIsBracedWhereItsStreamIsATerminal) {
    // The literal is split after \x9B because a hex escape takes in all the hex digits that follow
    // and would swallow the 31. C2 9B is the UTF-8 form of the control character U+009B; the
    // accented letter and the line feed must stay as they are.
    const std::string_view text =
        "Address: ho\x1b]0;X\x07st \xC2\x9B"
        "31m, caf\xC3\xA9\n";
    const std::string braced = "Address: ho\\u{1b}]0;X\\u{7}st \\u{9b}31m, caf\xC3\xA9\n";
    struct Case {
        Terminals terminals;
        bool out_braced;
        bool err_braced;
    };
    const Case cases[] = {
        {{.out = false, .err = false}, false, false},
        {{.out = true, .err = false}, true, false},
        {{.out = false, .err = true}, false, true},
        {{.out = true, .err = true}, true, true},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        const Output output(out, err, true, c.terminals);
        EXPECT_EQ(output.outside_text(Stream::out, text), c.out_braced ? braced : text);
        EXPECT_EQ(output.outside_text(Stream::err, text), c.err_braced ? braced : text);
    }
}

TEST(Output, ContextLinesAreForTerminalsAndBraced) {
    for (const bool terminal : {false, true}) {
        std::ostringstream out, err;
        Output output(out, err, false, {.out = false, .err = terminal});
        output.err_context_line("Configuration file: /home/\x1b[2Jx/.quillmar/config");
        // An empty text adds nothing, not even a line feed, on a terminal too.
        output.err_context_line("");
        EXPECT_EQ(err.str(),
                  terminal ? "Configuration file: /home/\\u{1b}[2Jx/.quillmar/config\n" : "");
    }
}

}  // namespace
}  // namespace quillmar::term
