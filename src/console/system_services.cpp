// SPDX-License-Identifier: Apache-2.0
#include "system_services.hpp"

#include "commands/secret.hpp"
#include "engine_control/engine_control.hpp"
#include "net/send_request.hpp"
#include "platform/interrupt.hpp"

namespace quillmar::console {

void SystemServices::start_engine() { engine_control::start_engine(m_output); }

void SystemServices::stop_engine() { engine_control::stop_engine(m_output); }

void SystemServices::generate_secret() { commands::generate_secret(m_output); }

std::expected<term::Credentials, term::CredentialsError> SystemServices::prompt_credentials(
    bool superowner) {
    return term::prompt_credentials(superowner, m_output, m_lines);
}

void SystemServices::send(const net::Request& request) {
    if (!m_on_terminal) {
        // Piped input shows answers only; an exchange that did not happen is
        // dropped without a word, unless a stranger's listener was refused.
        const auto sent = net::send_request(request, m_output, m_io);
        if (!sent && sent.error().listener_refused) m_output.err_line(sent.error().text);
        return;
    }
    const auto sent = net::send_request(request, m_output, m_io, platform::take_interrupt);
    if (!sent) {
        // The terminal has echoed the interrupt key after whatever was typed.
        if (sent.error().text == net::k_cancelled_text) m_output.err_text("\n");
        m_output.err_line(sent.error().text);
    }
}

}  // namespace quillmar::console
