// SPDX-License-Identifier: Apache-2.0
#pragma once

// Styled text: a foreground colour and attributes, written as the colour
// code, then the attribute codes, then the text, then the reset.

#include <optional>
#include <string>
#include <string_view>

namespace quillmar::term {

enum class Colour { none, red, green, yellow, bright_yellow };

struct Style {
    Colour colour = Colour::none;
    bool bold = false;
};

inline constexpr Style plain{};
inline constexpr Style bold{Colour::none, true};
inline constexpr Style bold_red{Colour::red, true};
inline constexpr Style bold_green{Colour::green, true};
inline constexpr Style bright_yellow{Colour::bright_yellow, false};

// The text with the style's escape sequences when `colour_on`, else as is.
std::string paint(std::string_view text, Style style, bool colour_on);

// The sequences `paint` puts before and after a text (both empty when it
// adds none), for texts too long to copy.
std::string style_opening(Style style, bool colour_on);
std::string_view style_closing(Style style, bool colour_on);

// What the colour decision reads, gathered so it can be tested without a
// terminal. An unset variable is nothing.
struct ColourEnvironment {
    bool stdout_is_terminal = false;
    std::optional<std::string> term;
    std::optional<std::string> no_color;
    std::optional<std::string> clicolor_force;
};

// Colour is on when standard output is a terminal, TERM is not "dumb" and
// NO_COLOR is unset or empty; a non-empty CLICOLOR_FORCE other than "0"
// forces it on unless NO_COLOR is set.
bool decide_colour(const ColourEnvironment& env);

// The decision for this process, read from the platform.
ColourEnvironment current_colour_environment();

}  // namespace quillmar::term
