// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "term/style.hpp"

namespace quillmar::term {
namespace {

// One reset at the end undoes both the colour and the bold. A style that sets nothing returns the
// bare text without a reset, and so does any style when the last argument is false.
TEST(Style, ColourCodeThenAttributesThenTextThenReset) {
    EXPECT_EQ(paint("x", bold_red, true), "\x1b[31m\x1b[1mx\x1b[0m");
    EXPECT_EQ(paint("x", bold_green, true), "\x1b[32m\x1b[1mx\x1b[0m");
    EXPECT_EQ(paint("x", Style{Colour::yellow, false}, true), "\x1b[33mx\x1b[0m");
    EXPECT_EQ(paint("x", bright_yellow, true), "\x1b[38;5;11mx\x1b[0m");
    EXPECT_EQ(paint("x", bold, true), "\x1b[1mx\x1b[0m");
    EXPECT_EQ(paint("x", plain, true), "x");
    EXPECT_EQ(paint("x", bold_red, false), "x");
}

TEST(Style, ColourDecision) {
    struct Case {
        ColourEnvironment env;
        bool expected;
    };
    // The third value, if not empty, turns colour off and wins over the fourth, as case 9 shows. A
    // fourth value of "1" turns colour on even with a first value of false or the terminal type
    // "dumb"; "0" does not.
    const Case cases[] = {
        {{true, "xterm-256color", {}, {}}, true},
        {{true, {}, {}, {}}, true},
        {{false, "xterm", {}, {}}, false},
        {{true, "dumb", {}, {}}, false},
        {{true, "xterm", "1", {}}, false},
        {{true, "xterm", "", {}}, true},
        {{false, {}, {}, "1"}, true},
        {{false, {}, {}, "0"}, false},
        {{true, "dumb", {}, "1"}, true},
        {{false, {}, "1", "1"}, false},
    };
    // Counted by index because the cases have no names: the number in the message is the position
    // in the table, from 0.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(decide_colour(cases[i].env), cases[i].expected) << "case " << i;
    }
}

}  // namespace
}  // namespace quillmar::term
