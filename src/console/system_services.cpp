// SPDX-License-Identifier: Apache-2.0
#include "system_services.hpp"

#include "commands/secret.hpp"
#include "engine_control/engine_control.hpp"
#include "net/send_request.hpp"
#include "platform/interrupt.hpp"
#include "platform/terminal.hpp"

namespace quillmar::console {

SystemServices::SystemServices(term::Output& output, term::LineReader& lines, asio::io_context& io,
                               CommandSource source)
    : m_output(output), m_lines(lines), m_io(io), m_source(source) {
    // A person at a terminal types the credentials; anyone else may keep
    // them in the environment or the credentials file.
    if (source == CommandSource::script ||
        (source == CommandSource::piped && !platform::stdin_is_terminal())) {
        m_credentials.emplace(output, external_utils::process_environment());
    }
}

void SystemServices::start_engine() { engine_control::start_engine(m_output); }

void SystemServices::stop_engine() { engine_control::stop_engine(m_output); }

bool SystemServices::generate_secret() {
    if (m_json_answers != nullptr) {
        return commands::generate_secret(*m_json_answers, commands::AnswerForm::json);
    }
    return commands::generate_secret(m_output);
}

std::expected<term::Credentials, term::CredentialsError> SystemServices::prompt_credentials(
    bool superowner) {
    if (!m_credentials) return term::prompt_credentials(superowner, m_output, m_lines);
    // A script's user name is a line of the script, not an answer to a label.
    return m_credentials->ask(superowner, m_lines, m_source == CommandSource::piped);
}

bool SystemServices::send(const net::Request& request) {
    switch (m_source) {
        case CommandSource::piped: {
            // Piped input shows answers only; an exchange that did not happen
            // is dropped without a word, unless a stranger's listener was
            // refused.
            const auto sent = net::send_request(request, m_output, m_io);
            if (!sent && sent.error().listener_refused) m_output.err_line(sent.error().text);
            return sent.value_or(false);
        }
        case CommandSource::script: {
            const auto sent =
                m_json_answers != nullptr
                    ? net::send_request(request, *m_json_answers, m_io, {}, net::AnswerForm::json)
                    : net::send_request(request, m_output, m_io);
            if (!sent) net::print_error(sent.error(), m_output);
            return sent.value_or(false);
        }
        case CommandSource::terminal: break;
    }
    const auto sent = net::send_request(request, m_output, m_io, platform::take_interrupt);
    if (!sent) {
        // The terminal has echoed the interrupt key after whatever was typed.
        if (sent.error().text == net::k_cancelled_text) m_output.err_text("\n");
        net::print_error(sent.error(), m_output);
    }
    return sent.value_or(false);
}

}  // namespace quillmar::console
