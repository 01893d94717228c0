// SPDX-License-Identifier: Apache-2.0
#include "commands/engine_requests.hpp"

#include "engine_control/engine_control.hpp"
#include "net/request.hpp"
#include "net/send_request.hpp"
#include "term/credentials.hpp"

namespace quillmar::commands {

namespace {

// Starts the engine if needed, sends the request and prints the answer, or
// the reason no exchange took place as one plain line.
bool start_and_send(const net::Request& request, term::Output& output, asio::io_context& io) {
    engine_control::start_engine(output);
    const auto status = net::send_request(request, output, io);
    if (!status) {
        output.err_line(status.error().text);
        return false;
    }
    return *status;
}

}  // namespace

bool create_superowner(const std::string& username, const std::optional<std::string>& password,
                       term::Output& output, asio::io_context& io) {
    std::string typed;
    if (password) {
        typed = *password;
    } else {
        auto asked = term::prompt_password(output);
        if (!asked) {
            output.err_line(asked.error().text);
            return false;
        }
        typed = std::move(*asked);
    }
    net::Request request = net::new_request();
    request.list(net::k_raw_key) = {"create-superowner", "username", username, "password", typed};
    return start_and_send(request, output, io);
}

bool set_reports(bool enabling, term::Output& output, asio::io_context& io) {
    net::Request request = net::new_request();
    request.list(net::k_raw_key) = {enabling ? "enable-reports" : "disable-reports"};
    return start_and_send(request, output, io);
}

}  // namespace quillmar::commands
