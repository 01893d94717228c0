// SPDX-License-Identifier: Apache-2.0
#include "system_services.hpp"

#include "commands/engine_listening.hpp"
#include "commands/secret.hpp"
#include "engine_control/engine_control.hpp"
#include "engine_control/system_processes.hpp"
#include "net/send_request.hpp"
#include "platform/interrupt.hpp"
#include "platform/terminal.hpp"
#include "quillmar_external_utils/engine_error.hpp"

namespace quillmar::console {

namespace {

// The system's engine processes, ending the line of an interrupt key that
// the terminal echoed while the engine was awaited, so that the status that
// follows stands on a line of its own.
class InterruptEchoingProcesses final : public engine_control::EngineProcesses {
public:
    explicit InterruptEchoingProcesses(term::Output& output) : m_output(output) {}

    std::expected<bool, std::string> engine_running() override { return m_system.engine_running(); }
    std::expected<std::unique_ptr<engine_control::StartedEngine>, std::string> start() override {
        return m_system.start();
    }
    std::string start_log() override { return m_system.start_log(); }
    bool program_found() override { return m_system.program_found(); }
    void sleep(std::chrono::milliseconds duration) override {
        m_system.sleep(duration);
        end_echoed_line();
    }
    std::expected<engine_control::EngineLookup, std::string> first_engine() override {
        return m_system.first_engine();
    }
    std::expected<void, std::string> kill(engine_control::ProcessId pid) override {
        return m_system.kill(pid);
    }
    bool wait_until_gone(engine_control::ProcessId pid, std::chrono::milliseconds limit) override {
        const bool gone = m_system.wait_until_gone(pid, limit);
        end_echoed_line();
        return gone;
    }

private:
    void end_echoed_line() {
        if (platform::take_interrupt()) m_output.err_text("\n");
    }

    term::Output& m_output;
    engine_control::SystemProcesses m_system;
};

// The engine's answer to credentials it does not know, in either form.
bool credentials_refused(std::string_view error) {
    using external_utils::EngineError;
    using external_utils::EngineErrorKind;
    return error == EngineError(EngineErrorKind::InvalidSuperownerCredentials).display() ||
           error == EngineError(EngineErrorKind::InvalidCredentials).display();
}

// The engine's answer to a request it cannot take as written, with or
// without its own detail after a colon.
bool invalid_request(std::string_view error) {
    using external_utils::EngineError;
    const std::string invalid =
        EngineError(external_utils::EngineErrorKind::InvalidRequest).display();
    return error.starts_with(invalid) &&
           (error.size() == invalid.size() || error[invalid.size()] == ':');
}

SendOutcome outcome(const std::expected<net::ShownAnswer, net::ExchangeError>& sent) {
    if (!sent) return SendOutcome::failed;
    if (sent->status) return SendOutcome::accepted;
    return invalid_request(sent->error) ? SendOutcome::invalid_request : SendOutcome::failed;
}

}  // namespace

SystemServices::SystemServices(term::Output& output, term::LineReader& lines, asio::io_context& io,
                               CommandSource source, std::optional<net::Target> target)
    : m_output(output), m_lines(lines), m_io(io), m_source(source), m_target(std::move(target)) {
    // A person at a terminal types the credentials; anyone else may keep
    // them in the environment or the credentials file.
    if (source == CommandSource::script ||
        (source == CommandSource::piped && !platform::stdin_is_terminal())) {
        m_credentials.emplace(output, external_utils::process_environment(),
                              [this] { return target_now(); });
    }
}

// Only a terminal's console catches the interrupt key (InterruptScope), so
// elsewhere no interrupt is ever taken and nothing is added. Whatever the
// outcome, it has been printed and the console goes on. An engine at an
// address the operator chose is not this machine's to start or stop.
void SystemServices::start_engine() {
    if (m_target) {
        m_output.err_line(std::string(k_chosen_engine_text) +
                          m_output.outside_text(term::Stream::err, net::shown_address(*m_target)) +
                          std::string(k_none_started_text));
        return;
    }
    InterruptEchoingProcesses processes(m_output);
    static_cast<void>(engine_control::start_engine(m_output, processes));
}

void SystemServices::stop_engine() {
    if (m_target) return;
    InterruptEchoingProcesses processes(m_output);
    static_cast<void>(engine_control::stop_engine(m_output, processes));
}

bool SystemServices::generate_secret() {
    if (m_json_answers != nullptr) {
        return commands::generate_secret(*m_json_answers, commands::AnswerForm::json);
    }
    return commands::generate_secret(m_output);
}

std::expected<term::Credentials, term::CredentialsError> SystemServices::prompt_credentials(
    bool superowner) {
    if (m_source == CommandSource::terminal) return ask_at_terminal(superowner);
    if (!m_credentials) return term::prompt_credentials(superowner, m_output, m_lines);
    // A script's user name is a line of the script, not an answer to a label.
    return m_credentials->ask(superowner, m_lines, m_source == CommandSource::script);
}

std::expected<net::Target, net::ExchangeError> SystemServices::target_now() const {
    if (m_target) return *m_target;
    return net::configured_target();
}

std::expected<net::ShownAnswer, net::ExchangeError> SystemServices::send_to(
    const std::expected<net::Target, net::ExchangeError>& target, const net::Request& request,
    term::Output& output, const net::CancelCheck& cancelled, net::AnswerForm form) {
    if (!target) return std::unexpected(target.error());
    return net::send_request(request, output, m_io, *target, cancelled, form);
}

SendOutcome SystemServices::send(const net::Request& request) {
    switch (m_source) {
        case CommandSource::piped: {
            // Piped input shows answers only; an exchange that did not happen
            // is dropped without a word, unless a stranger's listener was
            // refused.
            const auto sent = send_to(target_now(), request, m_output);
            if (!sent && sent.error().kind == net::ExchangeErrorKind::listener_refused) {
                m_output.err_line(m_output.outside_text(term::Stream::err, sent.error().text));
            }
            return sent && sent->status ? SendOutcome::accepted : SendOutcome::failed;
        }
        case CommandSource::script: {
            const auto sent =
                m_json_answers != nullptr
                    ? send_to(target_now(), request, *m_json_answers, {}, net::AnswerForm::json)
                    : send_to(target_now(), request, m_output);
            if (!sent) print_failure(sent.error());
            return sent && sent->status ? SendOutcome::accepted : SendOutcome::failed;
        }
        case CommandSource::terminal: break;
    }
    // Credentials asked for one address go there, even when the
    // configuration changed while the prompt waited.
    const std::vector<std::string>* credentials = request.find(net::k_credentials_key);
    const bool carries_pending = m_pending && m_pending->target && credentials != nullptr &&
                                 credentials->size() == 2 &&
                                 credentials->front() == m_pending->credentials.username &&
                                 credentials->back() == m_pending->credentials.password;
    const auto sent = send_to(carries_pending ? *m_pending->target : target_now(), request,
                              m_output, platform::take_interrupt);
    if (sent && carries_pending) learn_from_answer(*sent);
    m_pending.reset();
    if (!sent) {
        // The terminal has echoed the interrupt key after whatever was typed.
        if (sent.error().kind == net::ExchangeErrorKind::cancelled) m_output.err_text("\n");
        print_failure(sent.error());
    }
    return outcome(sent);
}

// A refused connection may be explained by an engine that still listens
// where it was started; at an address the operator chose, it names that.
void SystemServices::print_failure(net::ExchangeError error) {
    if (m_target) {
        net::tell_chosen_target(error, *m_target);
    } else {
        commands::name_where_the_engine_listens(error, m_output);
    }
    net::print_error(error, m_output);
}

void SystemServices::forget_credentials() {
    for (auto& remembered : m_remembered)
        remembered.reset();
}

// The remembered user name is offered in the label while requests go to the
// address that accepted it; Enter alone takes it and its password, a name
// typed asks for the password as usual. Once requests go elsewhere it is
// forgotten.
std::expected<term::Credentials, term::CredentialsError> SystemServices::ask_at_terminal(
    bool superowner) {
    m_pending.reset();
    const auto target = target_now();
    auto& known = remembered(superowner);
    if (known && (!target || known->target != *target)) known.reset();
    std::expected<term::Credentials, term::CredentialsError> asked;
    if (known) {
        auto name = term::prompt_user_name_as(
            term::offered_label(superowner, known->credentials.username), m_output, m_lines);
        if (!name) return std::unexpected(name.error());
        if (name->empty()) {
            asked = known->credentials;
        } else {
            auto password = term::prompt_password(m_output);
            if (!password) return std::unexpected(password.error());
            asked = term::Credentials{std::move(*name), std::move(*password)};
        }
    } else {
        asked = term::prompt_credentials(superowner, m_output, m_lines);
    }
    if (asked) {
        m_pending = Pending{.superowner = superowner,
                            .credentials = *asked,
                            .target = target ? std::optional(*target) : std::nullopt};
    }
    return asked;
}

// Credentials the engine accepted are offered next time, for the same
// address; ones it refused are forgotten. Any other answer says nothing
// about them.
void SystemServices::learn_from_answer(const net::ShownAnswer& answer) {
    auto& known = remembered(m_pending->superowner);
    if (answer.status) {
        known = Remembered{m_pending->credentials, *m_pending->target};
    } else if (credentials_refused(answer.error)) {
        known.reset();
    }
}

}  // namespace quillmar::console
