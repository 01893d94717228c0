// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "console/console_services.hpp"
#include "console_commands.hpp"
#include "credential_sources.hpp"
#include "net/send_request.hpp"
#include "term/line_reader.hpp"
#include "term/output.hpp"

namespace asio {
class io_context;
}

namespace quillmar::console {

// Said when the console opens on an engine the operator chose: that address
// between the two.
inline constexpr std::string_view k_chosen_engine_text = "Requests go to the engine at ";
inline constexpr std::string_view k_none_started_text = "; no engine is started here";

// The console's services on this system: the real engine process, the real
// exchange, the terminal's prompts and the secure generator.
class SystemServices final : public ConsoleServices {
public:
    // Requests go to `target` when given (and no engine is started or
    // stopped), else to the configured address of the moment.
    SystemServices(term::Output& output, term::LineReader& lines, asio::io_context& io,
                   CommandSource source, std::optional<net::Target> target = std::nullopt);

    void start_engine() override;
    void stop_engine() override;
    bool generate_secret() override;
    [[nodiscard]] std::expected<term::Credentials, term::CredentialsError> prompt_credentials(
        bool superowner) override;
    SendOutcome send(const net::Request& request) override;
    void forget_credentials() override;

    // Answers and new secrets go to `answers` as JSON lines from now on.
    void answer_in_json(term::Output& answers) { m_json_answers = &answers; }

private:
    term::Output& m_output;
    term::LineReader& m_lines;
    asio::io_context& m_io;
    CommandSource m_source;
    std::optional<net::Target> m_target;
    std::optional<CredentialSources> m_credentials;  // without a person at a terminal
    term::Output* m_json_answers = nullptr;
    // At a terminal: the credentials the engine last accepted in each form
    // (superowner, owner) and the address that accepted them, offered at that
    // form's next prompt while requests still go there; memory only.
    struct Remembered {
        term::Credentials credentials;
        net::Target target;
    };
    std::array<std::optional<Remembered>, 2> m_remembered;
    // The credentials last handed out at a terminal's prompt, the form and
    // the address they were asked for: a request carrying them goes there.
    struct Pending {
        bool superowner = false;
        term::Credentials credentials;
        std::optional<net::Target> target;  // none when the configuration could not be read
    };
    std::optional<Pending> m_pending;

    // Where a request goes now: the chosen target, else the configuration's.
    [[nodiscard]] std::expected<net::Target, net::ExchangeError> target_now() const;
    [[nodiscard]] std::expected<net::ShownAnswer, net::ExchangeError> send_to(
        const std::expected<net::Target, net::ExchangeError>& target, const net::Request& request,
        term::Output& output, const net::CancelCheck& cancelled = {},
        net::AnswerForm form = net::AnswerForm::human);
    [[nodiscard]] std::expected<term::Credentials, term::CredentialsError> ask_at_terminal(
        bool superowner);
    // A credential the engine took is remembered for its address; one it
    // refused is forgotten.
    void learn_from_answer(const net::ShownAnswer& answer);
    // Prints why an exchange did not take place, with its context line.
    void print_failure(net::ExchangeError error);
    std::optional<Remembered>& remembered(bool superowner) {
        return m_remembered.at(superowner ? 0 : 1);
    }
};

}  // namespace quillmar::console
