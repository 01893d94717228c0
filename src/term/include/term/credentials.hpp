// SPDX-License-Identifier: Apache-2.0
#pragma once

// Asking the operator for a user name and a password, each time a command
// needs them; nothing is remembered.

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/terminal.hpp"
#include "term/line_reader.hpp"
#include "term/output.hpp"

namespace quillmar::term {

inline constexpr std::string_view k_superowner_label = "superowner: ";
inline constexpr std::string_view k_username_label = "username: ";
inline constexpr std::string_view k_password_label = "password";
inline constexpr std::string_view k_password_mask = "********";
inline constexpr std::string_view k_password_failed_text = "Failed to read password";
inline constexpr std::string_view k_flush_failed_text = "Failed to write to standard output";

struct Credentials {
    std::string username;
    std::string password;
};

// Why no credentials came back, which the console turns into what it does
// next: go on, or end.
enum class CredentialsFailure {
    output,     // standard output could not be flushed
    user_name,  // the user name could not be read or was not UTF-8
    password,   // "Failed to read password"
    cancelled,  // Ctrl-C at a terminal: nothing to report
};

struct CredentialsError {
    CredentialsFailure failure;
    std::string text;
};

// Reads a line with echo off, calling its argument once input is hidden.
using HiddenLineReader = std::function<std::expected<std::string, std::error_code>(
    const std::function<void()>& show_prompt)>;

// Shows the bold label ("superowner: " or "username: ") on standard output,
// flushes it and reads the user name from `lines`, trimmed (a line editor
// draws the label itself); end of input gives an empty name. Then reads the
// password with hidden input (prompt and mask on standard error), returned as
// typed. Fails with the text of a failed flush or read, or "Failed to read
// password" when there is no terminal or the password cannot be read; nothing
// but the prompts is printed then. Ctrl-C at either prompt cancels.
[[nodiscard]] std::expected<Credentials, CredentialsError> prompt_credentials(
    bool superowner, Output& output, LineReader& lines,
    const HiddenLineReader& read_hidden = platform::read_hidden_line);

// The user-name half of `prompt_credentials`.
[[nodiscard]] std::expected<std::string, CredentialsError> prompt_user_name(bool superowner,
                                                                            Output& output,
                                                                            LineReader& lines);

// The user-name label of `superowner`'s form offering `remembered`, kept in
// the label's shape: "superowner [root]: ".
std::string offered_label(bool superowner, std::string_view remembered);

// The user-name half of `prompt_credentials` under `label`.
[[nodiscard]] std::expected<std::string, CredentialsError> prompt_user_name_as(
    std::string_view label, Output& output, LineReader& lines);

// The password prompt alone, as `prompt_credentials` shows it: the password
// as typed, or the error ("Failed to read password", or a cancel).
[[nodiscard]] std::expected<std::string, CredentialsError> prompt_password(
    Output& output, const HiddenLineReader& read_hidden = platform::read_hidden_line);

}  // namespace quillmar::term
