// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the engine tells the operator on its own streams: why it did not start,
// and where it listens. The front end starts it with its streams on the null
// device; these are for an engine run by hand, and the start-up failures also
// go to the engine's log. At the end, the error texts of this engine's own
// refusals.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmar_external_utils/engine_error.hpp"

namespace quillmar::reference_engine::messages {

inline std::string listening(std::string_view host, std::uint16_t port) {
    return "quillmar_bin: listening on " + std::string(host) + " port " + std::to_string(port);
}

inline std::string port_in_use(std::string_view host, std::uint16_t port) {
    return "quillmar_bin: port " + std::to_string(port) + " on " + std::string(host) +
           " is already in use";
}

inline std::string cannot_listen(std::string_view host, std::uint16_t port,
                                 std::string_view reason) {
    return "quillmar_bin: cannot listen on " + std::string(host) + " port " + std::to_string(port) +
           ": " + std::string(reason);
}

// For the log, when the engine can be reached from other machines.
inline std::string listening_beyond_loopback(const std::vector<std::string>& addresses,
                                             std::uint16_t port) {
    std::string text = "quillmar_bin: listening beyond loopback on";
    for (const auto& address : addresses)
        text += ' ' + address;
    return text + " port " + std::to_string(port);
}

// Why listening failed when the configured host name has no address.
inline constexpr std::string_view k_host_without_address = "the host name has no address";

inline std::string configuration_unreadable(std::string_view path, std::string_view reason) {
    return "quillmar_bin: cannot read the configuration file " + std::string(path) + ": " +
           std::string(reason) + " (the file was left as it is)";
}

inline std::string configuration_not_written(std::string_view path, std::string_view reason) {
    return "quillmar_bin: cannot write a new configuration file " + std::string(path) + ": " +
           std::string(reason);
}

inline std::string state_unreadable(std::string_view path, std::string_view reason) {
    return "quillmar_bin: the state file " + std::string(path) +
           " is damaged or unreadable: " + std::string(reason) +
           " (the file was left as it is; move it away to start with an empty state)";
}

inline constexpr std::string_view k_secret_missing =
    "quillmar_bin: a production secret has been set; start the engine with "
    "QUILLMAR_PROD_SECRET holding it";

inline constexpr std::string_view k_secret_mismatch =
    "quillmar_bin: QUILLMAR_PROD_SECRET does not hold the production secret";

inline std::string log_not_written(std::string_view path, std::string_view reason) {
    return "quillmar_bin: cannot write the log " + std::string(path) + ": " + std::string(reason);
}

// Refusals.

inline constexpr std::string_view k_not_the_engine_user =
    "Commands without credentials are accepted only from the engine's own user on this "
    "machine";

inline constexpr std::string_view k_busy =
    "The engine is busy checking passwords; try again in a moment";

inline constexpr std::string_view k_lines_full =
    "The engine is busy reading other requests; try again in a moment";

inline std::string list_full(std::string_view list, std::size_t limit) {
    return "The list of " + std::string(list) + " is full: it holds at most " +
           std::to_string(limit) + " entries";
}

// A malformed request: the shared "Invalid request", then what is wrong with
// it, naming the command and the word at fault.
inline std::string invalid_request(std::string_view detail) {
    return external_utils::EngineError(external_utils::EngineErrorKind::InvalidRequest).display() +
           ": " + std::string(detail);
}

inline std::string unreadable_request(std::string_view reason) {
    return invalid_request("the line is not a request (" + std::string(reason) + ")");
}

inline constexpr std::string_view k_no_command_word = "the request names no command";
inline constexpr std::string_view k_credentials_not_a_pair =
    "the credentials must be a user name and a password, or nothing";

inline std::string line_too_long(std::size_t limit) {
    return invalid_request("the request line is longer than its limit of " + std::to_string(limit) +
                           " bytes");
}

inline std::string missing_keywords(std::string_view command,
                                    const std::vector<std::string_view>& keywords) {
    std::string list;
    for (const std::string_view keyword : keywords)
        list += (list.empty() ? "" : ", ") + std::string(keyword);
    return invalid_request(std::string(command) + " needs " + list);
}

inline std::string unknown_keyword(std::string_view command, std::string_view word,
                                   std::optional<std::string_view> meant) {
    std::string text = std::string(command) + " has no keyword " + std::string(word);
    if (meant) text += " (did you mean " + std::string(*meant) + "?)";
    return invalid_request(text);
}

inline std::string keyword_without_value(std::string_view command, std::string_view keyword) {
    return invalid_request(std::string(command) + ": " + std::string(keyword) + " has no value");
}

inline std::string empty_value(std::string_view command, std::string_view keyword) {
    return invalid_request(std::string(command) + ": " + std::string(keyword) + " is empty");
}

inline std::string repeated_keyword(std::string_view command, std::string_view keyword) {
    return invalid_request(std::string(command) + ": " + std::string(keyword) + " is given twice");
}

// `allowed`: "no words after it", "one value", "at most one value".
inline std::string value_count(std::string_view command, std::string_view allowed) {
    return invalid_request(std::string(command) + " takes " + std::string(allowed));
}

// `what`: a keyword, or "its value" for a command that takes a plain value.
inline std::string not_yes_or_no(std::string_view command, std::string_view what) {
    return invalid_request(std::string(command) + ": " + std::string(what) + " must be y or n");
}

inline std::string not_a_number(std::string_view command, std::string_view what) {
    return invalid_request(std::string(command) + ": " + std::string(what) +
                           " must be a whole number");
}

inline std::string too_short(std::string_view command, std::string_view what,
                             std::size_t characters) {
    return invalid_request(std::string(command) + ": " + std::string(what) + " must be at least " +
                           std::to_string(characters) +
                           (characters == 1 ? " character" : " characters") + " long");
}

inline std::string address_too_long(std::size_t limit) {
    return "An address may be at most " + std::to_string(limit) + " bytes long";
}

}  // namespace quillmar::reference_engine::messages
