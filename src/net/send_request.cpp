// SPDX-License-Identifier: Apache-2.0
#include "net/send_request.hpp"

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/configuration_cache.hpp"
#include "quillmar_external_utils/configuration_context.hpp"
#include "quillmar_external_utils/functions.hpp"

namespace quillmar::net {

// Works out which host and port a request goes to and passes the request on to send_request_to
// with them. The address comes from the configuration file through a cached read, and the callers
// treat a failed read differently: the send_request overload without a target returns the error
// and sends nothing, while chosen_target drops it and keeps the default address. shown_address and
// tell_chosen_target put the address into an error's text for display.
std::expected<Target, ExchangeError> configured_target(const std::string& config_path) {
    // Verified again only when the file changed: `setup` still applies to
    // the next request, and a console sending many reads it once.
    const auto configuration = external_utils::read_from_file_cached(config_path);
    if (!configuration) {
        return std::unexpected(ExchangeError{
            .text = configuration.error().text,
            .context =
                external_utils::configuration_file_context(config_path, configuration.error()),
        });
    }
    return Target{configuration->setup.host, configuration->setup.port};
}

std::expected<Target, ExchangeError> configured_target() {
    return configured_target(external_utils::CONFIG_FILE.path());
}

std::string shown_address(const Target& target) {
    const std::string port = std::to_string(target.port);
    // A colon in the host marks an IPv6 address, whose own colons would run into the one before
    // the port. With port 8000, "::1" gives "[::1]:8000" and "localhost" gives "localhost:8000".
    if (target.host.find(':') != std::string::npos) return "[" + target.host + "]:" + port;
    return target.host + ":" + port;
}

void tell_chosen_target(ExchangeError& error, const Target& target) {
    // Errors of another kind keep both their text and their context.
    if (error.kind != ExchangeErrorKind::refused) return;
    error.text += " (" + shown_address(target) + ")";
    error.context.clear();
}

Target chosen_target(const std::optional<std::string>& host,
                     const std::optional<std::uint16_t>& port) {
    Target target{std::string(external_utils::DEFAULT_HOST), external_utils::DEFAULT_PORT};
    // The file is consulted only when at least one half is missing; with both given, an unreadable
    // configuration has no effect.
    if (!host || !port) {
        if (auto configured = configured_target()) target = std::move(*configured);
    }
    // Given values go in last and win one by one: a host alone still takes the port from the
    // configuration, or the default port when that could not be read.
    if (host) target.host = *host;
    if (port) target.port = *port;
    return target;
}

std::expected<ShownAnswer, ExchangeError> send_request(const Request& request, term::Output& output,
                                                       asio::io_context& io, const Target& target,
                                                       const CancelCheck& cancelled,
                                                       AnswerForm form) {
    // The limits are worked out from the process environment on each call, not kept between
    // requests.
    return send_request_to(target.host, target.port, request, output, io, cancelled,
                           exchange_limits(external_utils::process_environment()), form);
}

std::expected<ShownAnswer, ExchangeError> send_request(const Request& request, term::Output& output,
                                                       asio::io_context& io,
                                                       const CancelCheck& cancelled,
                                                       AnswerForm form) {
    const auto target = configured_target();
    if (!target) return std::unexpected(target.error());
    return send_request(request, output, io, *target, cancelled, form);
}

}  // namespace quillmar::net
