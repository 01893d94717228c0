// SPDX-License-Identifier: Apache-2.0
#include "commands/engine_requests.hpp"

#include "commands/engine_listening.hpp"
#include "engine_control/engine_control.hpp"
#include "net/request.hpp"
#include "net/send_request.hpp"
#include "protocol/commands.hpp"
#include "term/credentials.hpp"

namespace quillmar::commands {

namespace {

// Where the lines other than the answer go: in the JSON form standard
// output carries the answer alone.
term::Output messages_output(AnswerForm form, const term::Output& output) {
    return form == AnswerForm::json ? output.on_error_stream() : output;
}

// Starts the engine if needed, sends the request and shows the answer, or
// the reason no exchange took place as one plain line. An address the
// operator chose is another engine's, perhaps on another machine: nothing
// is started for it.
bool start_and_send(const net::Request& request, AnswerForm form, term::Output& output,
                    asio::io_context& io, const std::optional<net::Target>& target) {
    term::Output messages = messages_output(form, output);
    // Sent whatever the start showed: a failed start has printed its reason,
    // and an exchange that then fails says why in its own line.
    if (!target) static_cast<void>(engine_control::start_engine(messages));
    auto shown = target ? net::send_request(request, output, io, *target, {}, form)
                        : net::send_request(request, output, io, {}, form);
    if (!shown) {
        if (target) {
            net::tell_chosen_target(shown.error(), *target);
        } else {
            name_where_the_engine_listens(shown.error(), messages);
        }
        net::print_error(shown.error(), messages);
        return false;
    }
    return shown->status;
}

}  // namespace

bool create_superowner(const std::string& username, const std::optional<std::string>& password,
                       AnswerForm form, term::Output& output, asio::io_context& io,
                       const std::optional<net::Target>& target) {
    std::string typed;
    if (password) {
        typed = *password;
    } else {
        term::Output messages = messages_output(form, output);
        auto asked = term::prompt_password(messages);
        if (!asked) {
            messages.err_line(asked.error().text);
            return false;
        }
        typed = std::move(*asked);
    }
    net::Request request = net::new_request();
    namespace words = protocol::grammar;
    request.list(net::k_raw_key) = {std::string(protocol::k_create_superowner.word),
                                    std::string(words::k_username.keyword), username,
                                    std::string(words::k_password.keyword), typed};
    return start_and_send(request, form, output, io, target);
}

bool set_reports(bool enabling, AnswerForm form, term::Output& output, asio::io_context& io,
                 const std::optional<net::Target>& target) {
    net::Request request = net::new_request();
    const protocol::CommandGrammar& command =
        enabling ? protocol::k_enable_reports : protocol::k_disable_reports;
    request.list(net::k_raw_key) = {std::string(command.word)};
    return start_and_send(request, form, output, io, target);
}

}  // namespace quillmar::commands
