// SPDX-License-Identifier: Apache-2.0
#include "commands/secret.hpp"

#include <array>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/platform.hpp"

namespace quillmar::commands {

namespace {

// Draws random letters into a secret and prints it as text or JSON. generate_secret gives
// make_secret a draw that reads a buffer kept per thread and refilled from the system. A failed
// refill is remembered, and the secret made after it is thrown away unprinted.
constexpr std::string_view k_no_random_source_text =
    "The system's secure random source is not available";

// Per-thread buffer of system randomness: one system call yields many draws.
class SecureDraws {
public:
    std::optional<std::uint32_t> next() {
        // m_used starts at the array's size, so the first call fills the buffer; a failed fill
        // leaves it there and the next call tries again.
        if (m_used == m_values.size()) {
            if (!platform::secure_random(std::as_writable_bytes(std::span(m_values)))) {
                return std::nullopt;
            }
            m_used = 0;
        }
        return m_values[m_used++];
    }

private:
    std::array<std::uint32_t, 64> m_values{};
    std::size_t m_used = m_values.size();
};

}  // namespace

std::string make_secret(const std::function<std::uint32_t()>& draw) {
    std::string secret;
    secret.reserve(SECRET_LENGTH);
    while (secret.size() < SECRET_LENGTH) {
        // The top six bits give 0 to 63. An index past the alphabet is dropped, since wrapping it
        // round would favour some letters.
        const std::uint32_t index = draw() >> 26;
        if (index < SECRET_ALPHABET.size()) secret.push_back(SECRET_ALPHABET[index]);
    }
    return secret;
}

bool generate_secret(term::Output& output, AnswerForm form) {
    thread_local SecureDraws draws;
    bool failed = false;
    const std::string secret = make_secret([&]() -> std::uint32_t {
        // Zeros after a failure pick the first letter each time, so make_secret's loop still ends.
        if (failed) return 0;
        const auto value = draws.next();
        failed = !value.has_value();
        return value.value_or(0);
    });
    if (failed) {
        output.err_line(k_no_random_source_text, term::bold_red);
        return false;
    }
    if (form == AnswerForm::json) {
        output.out_line(nlohmann::json{{"secret", secret}}.dump());
        output.flush_out();
    } else {
        output.err_line(secret);
    }
    return true;
}

}  // namespace quillmar::commands
