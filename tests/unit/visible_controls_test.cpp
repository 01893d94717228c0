// SPDX-License-Identifier: Apache-2.0
// The engine's error text reaches a terminal with its control characters
// made visible, and a pipe or file unchanged.

#include <gtest/gtest.h>

#include <sstream>

#include "net/print_response.hpp"
#include "net/response.hpp"
#include "term/output.hpp"
#include "term/visible_controls.hpp"

namespace quillmar {
namespace {

TEST(VisibleControls, EveryControlCharacterButTheLineFeedIsBraced) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain text, caf\xC3\xA9", "plain text, caf\xC3\xA9"},
        {"\x1b]0;owned\x07\x1b[2J\x1b[31mred", "\\u{1b}]0;owned\\u{7}\\u{1b}[2J\\u{1b}[31mred"},
        {"one\ntwo\r\tthree", "one\ntwo\\u{d}\\u{9}three"},
        {std::string("nul\0del\x7f", 8), "nul\\u{0}del\\u{7f}"},
        {"c1 \xC2\x9B"
         "6n \xC2\x85 \xC2\xA0",
         "c1 \\u{9b}6n \\u{85} \xC2\xA0"},
        {"\xC2 lone", "\xEF\xBF\xBD lone"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(term::visible_controls(text), shown) << text;
    }
}

TEST(VisibleControls, OnlyTheErrorTextOfATerminalIsChanged) {
    const std::string answer = R"({"status":false,"error":"\u001b]0;owned\u0007\u001b[2Jgone"})";
    const std::string raw = "\x1b]0;owned\x07\x1b[2Jgone";
    for (const bool terminal : {false, true}) {
        std::ostringstream out, err;
        term::Output output(out, err, false, terminal);
        net::print_response(net::interpret_answer(answer), output);
        EXPECT_EQ(err.str(),
                  "Status: false\n" + (terminal ? term::visible_controls(raw) : raw) + "\n");
    }
    // A payload is written as JSON, whose escapes already show control characters.
    const std::string payload = R"({"status":true,"payload":"\u001b[2J"})";
    std::ostringstream out, err;
    term::Output output(out, err, false, true);
    net::print_response(net::interpret_answer(payload), output);
    EXPECT_EQ(err.str(), "Status: true\n\"\\u001b[2J\"\n");
}

}  // namespace
}  // namespace quillmar
