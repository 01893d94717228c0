// SPDX-License-Identifier: Apache-2.0
#include "term/style.hpp"

#include "platform/platform.hpp"

namespace quillmar::term {

namespace {

// Builds the escape sequences around a styled text and decides whether colour is used at all. The
// opening and the closing both ask adds_codes, so a reset is written exactly when something was
// opened. The decision is passed in as colour_on; decide_colour makes it from values that
// current_colour_environment has read.
constexpr std::string_view k_reset = "\x1b[0m";

std::string_view colour_code(Colour colour) {
    switch (colour) {
        case Colour::red: return "\x1b[31m";
        case Colour::green: return "\x1b[32m";
        case Colour::yellow: return "\x1b[33m";
        case Colour::bright_yellow: return "\x1b[38;5;11m";
        case Colour::none: break;
    }
    return {};
}

bool set_and_not_empty(const std::optional<std::string>& value) {
    return value.has_value() && !value->empty();
}

bool adds_codes(Style style, bool colour_on) {
    return colour_on && (style.colour != Colour::none || style.bold);
}

}  // namespace

std::string style_opening(Style style, bool colour_on) {
    if (!adds_codes(style, colour_on)) return {};
    // The colour comes first, so bold red opens with "\x1b[31m\x1b[1m"; bold without a colour adds
    // nothing here and opens with "\x1b[1m" alone.
    std::string out(colour_code(style.colour));
    if (style.bold) out.append("\x1b[1m");
    return out;
}

std::string_view style_closing(Style style, bool colour_on) {
    return adds_codes(style, colour_on) ? k_reset : std::string_view();
}

std::string paint(std::string_view text, Style style, bool colour_on) {
    // Room for a line feed, which callers add.
    std::string out = style_opening(style, colour_on);
    out.reserve(out.size() + text.size() + k_reset.size() + 1);
    out.append(text);
    out.append(style_closing(style, colour_on));
    return out;
}

bool decide_colour(const ColourEnvironment& env) {
    // Tested first, so that it wins over CLICOLOR_FORCE.
    if (set_and_not_empty(env.no_color)) return false;
    // A value of "0" does not turn colour off; it falls through to the terminal test.
    if (set_and_not_empty(env.clicolor_force) && *env.clicolor_force != "0") return true;
    // An unset TERM compares unequal to "dumb", so a terminal without it still gets colour.
    return env.stdout_is_terminal && env.term != "dumb";
}

ColourEnvironment current_colour_environment() {
    return {
        .stdout_is_terminal = platform::stdout_is_terminal(),
        .term = platform::environment_variable(platform::Variable::term),
        .no_color = platform::environment_variable(platform::Variable::no_color),
        .clicolor_force = platform::environment_variable(platform::Variable::clicolor_force),
    };
}

}  // namespace quillmar::term
