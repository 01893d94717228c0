// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "console/console_services.hpp"
#include "term/line_reader.hpp"
#include "term/output.hpp"

namespace asio {
class io_context;
}

namespace quillmar::console {

// The console's services on this system: the real engine process, the real
// exchange, the terminal's prompts and the secure generator. `on_terminal`:
// a person types (Ctrl-C is caught by an InterruptScope).
class SystemServices final : public ConsoleServices {
public:
    SystemServices(term::Output& output, term::LineReader& lines, asio::io_context& io,
                   bool on_terminal)
        : m_output(output), m_lines(lines), m_io(io), m_on_terminal(on_terminal) {}

    void start_engine() override;
    void stop_engine() override;
    void generate_secret() override;
    std::expected<term::Credentials, term::CredentialsError> prompt_credentials(
        bool superowner) override;
    void send(const net::Request& request) override;

private:
    term::Output& m_output;
    term::LineReader& m_lines;
    asio::io_context& m_io;
    bool m_on_terminal;
};

}  // namespace quillmar::console
