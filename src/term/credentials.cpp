// SPDX-License-Identifier: Apache-2.0
#include "term/credentials.hpp"

#include <cerrno>
#include <utility>

#include "term/visible_controls.hpp"
#include "text/unicode.hpp"

namespace quillmar::term {

namespace {

// Asks for a user name and a password and turns each way of failing into a CredentialsError.
// prompt_credentials runs the two halves in order: the name through a LineReader with its label on
// standard output, then the password through the hidden reader with its prompt on standard error.
// A failure in the first half returns before the password is asked for. End of input at the name
// is no failure but an empty name.
constexpr Style k_marker_waiting{Colour::yellow, false};
constexpr Style k_marker_done{Colour::green, false};
constexpr std::string_view k_marker = ">";
// Goes back to the first column and erases the whole line, so the label written next replaces the
// waiting one.
constexpr std::string_view k_return_and_clear_line = "\r\x1b[2K";

// The password prompt's theme: with colour, a yellow marker and the bold
// label, redrawn with a green marker and the mask once entered; without
// colour, the label and then the mask on the same line.
void write_password_label(Output& output, Style marker) {
    if (output.colour_on()) {
        output.err_text(k_marker, marker);
        output.err_text(" ");
        output.err_text(k_password_label, bold);
    } else {
        output.err_text(k_password_label);
    }
    output.err_text(": ");
}

void show_password_prompt(Output& output) { write_password_label(output, k_marker_waiting); }

void show_password_entered(Output& output) {
    if (output.colour_on()) {
        output.err_text(k_return_and_clear_line);
        write_password_label(output, k_marker_done);
    }
    // The mask is the same eight characters whatever was typed, so it does not give away the
    // password's length.
    output.err_line(k_password_mask);
}

std::string flush_failure_text(int error) {
    // A stream can fail without setting errno, and the system's message for 0 would describe no
    // error at all.
    if (error == 0) return std::string(k_flush_failed_text);
    return std::generic_category().message(error);
}

std::string_view user_name_label(bool superowner) {
    return superowner ? k_superowner_label : k_username_label;
}

}  // namespace

std::expected<std::string, CredentialsError> prompt_password(Output& output,
                                                             const HiddenLineReader& read_hidden) {
    // Set by the callback, since the hidden reader may fail before it has shown the prompt.
    bool prompt_shown = false;
    auto password = read_hidden([&] {
        show_password_prompt(output);
        prompt_shown = true;
    });
    // The password goes into a text request, so it must be text.
    if (!password || !text::is_valid_utf8(*password)) {
        // The prompt has left the cursor in the middle of a line; this ends it. If no prompt was
        // shown, nothing is printed.
        if (prompt_shown) output.err_line("");
        // This branch is also reached with a password that is not UTF-8, and error() may be asked
        // only when there is no value, so that check comes first.
        if (!password && password.error() == std::errc::operation_canceled)
            return std::unexpected(CredentialsError{CredentialsFailure::cancelled, {}});
        return std::unexpected(
            CredentialsError{CredentialsFailure::password, std::string(k_password_failed_text)});
    }
    show_password_entered(output);
    return std::move(*password);
}

std::string offered_label(bool superowner, std::string_view remembered) {
    constexpr std::string_view k_label_end = ": ";
    std::string_view label = user_name_label(superowner);
    // Relies on both labels ending in ": ". "username: " is cut to "username", and with "anna"
    // remembered the result is "username [anna]: ". Only the local view shrinks, not the constant.
    label.remove_suffix(k_label_end.size());
    // The name was typed at a terminal; shown back, a control in it must not act.
    return std::string(label) + " [" + visible_controls(remembered) + "]" +
           std::string(k_label_end);
}

std::expected<std::string, CredentialsError> prompt_user_name(bool superowner, Output& output,
                                                              LineReader& lines) {
    return prompt_user_name_as(user_name_label(superowner), output, lines);
}

std::expected<std::string, CredentialsError> prompt_user_name_as(std::string_view label,
                                                                 Output& output,
                                                                 LineReader& lines) {
    std::expected<std::string, LineFailure> line;
    // A reader that draws its own prompt gets the label here; writing it to the output as well
    // would show it twice.
    if (lines.draws_prompt()) {
        line = lines.read_prompted({label, bold});
    } else {
        output.out_text(label, bold);
        // Cleared so that a value found after the flush comes from the flush and not from some
        // earlier call.
        errno = 0;
        if (!output.flush_out())
            return std::unexpected(
                CredentialsError{CredentialsFailure::output, flush_failure_text(errno)});
        line = lines.read_line();
    }
    // A line of blanks trims to an empty name, which callers cannot tell from end of input.
    if (line) return std::string(text::trim(*line));
    if (line.error() == LineFailure::end_of_input) return std::string();
    if (line.error() == LineFailure::interrupted)
        return std::unexpected(CredentialsError{CredentialsFailure::cancelled, {}});
    return std::unexpected(
        CredentialsError{CredentialsFailure::user_name, std::string(failure_text(line.error()))});
}

std::expected<Credentials, CredentialsError> prompt_credentials(
    bool superowner, Output& output, LineReader& lines, const HiddenLineReader& read_hidden) {
    auto username = prompt_user_name(superowner, output, lines);
    if (!username) return std::unexpected(username.error());
    auto password = prompt_password(output, read_hidden);
    if (!password) return std::unexpected(password.error());
    return Credentials{std::move(*username), std::move(*password)};
}

}  // namespace quillmar::term
