#include "console/system_services.hpp"

#include "commands/secret.hpp"
#include "engine/engine_control.hpp"
#include "net/send_request.hpp"

namespace quillmar::console {

void SystemServices::start_engine() { engine::start_engine(m_output); }

void SystemServices::stop_engine() { engine::stop_engine(m_output); }

void SystemServices::generate_secret() { commands::generate_secret(m_output); }

std::expected<term::Credentials, std::string> SystemServices::prompt_credentials(bool superowner) {
    return term::prompt_credentials(superowner, m_output, m_lines);
}

void SystemServices::send(const net::Request& request) {
    // The console shows answers only; an exchange that did not happen is
    // dropped without a word.
    (void)net::send_request(request, m_output, m_io);
}

}  // namespace quillmar::console
