// SPDX-License-Identifier: Apache-2.0
#pragma once

// `quillmar status`: the caller's engine process and where it listens, the
// address its configuration file gives, who listens there, whether the file
// is sound, and what the engine's log says of its last start. Gathered without
// starting anything and without sending a request.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/send_request.hpp"
#include "term/output.hpp"

namespace asio {
class io_context;
}

namespace quillmar::commands {

// Who answered at the configured address.
enum class ListenerState {
    not_tried,      // the configuration gave no address
    not_listening,  // nothing accepted a connection there
    this_user,
    superuser,
    other_user,     // requests are not sent to it
    unknown_owner,  // a socket of this machine whose owner cannot be told
    not_checked,    // the connection left this machine: another machine cannot be asked
};

struct StatusReport {
    // The caller's first engine process; nothing when the system could not
    // be asked (then `engine_error` says why).
    std::optional<bool> engine_running;
    std::optional<std::uint32_t> engine_pid;  // when running and its id could be read
    std::string engine_error;
    // Where that process listens ("127.0.0.1:21210"), when that could be told;
    // and whether it listens only where a request for the configured address
    // does not reach.
    std::optional<std::vector<std::string>> engine_listening;
    bool engine_listens_elsewhere = false;

    std::string config_path;
    bool config_sound = false;  // the file passes its integrity check and holds a record
    std::string config_error;   // why it does not
    // The address whose listener is looked at: the one the operator chose,
    // else the file's when it passes.
    std::optional<std::string> host;
    std::optional<std::uint16_t> port;
    bool address_chosen = false;  // chosen on the command line

    ListenerState listener = ListenerState::not_tried;
    std::string listener_detail;  // not_listening: why; other_user: the account

    // The engine log's last line, when no engine runs: its time stamp (when
    // it has one) and its message.
    std::optional<std::string> last_start_time;
    std::optional<std::string> last_start_message;

    bool operator==(const StatusReport&) const = default;
};

// What the report adds up to.
enum class [[nodiscard]] StatusVerdict {
    sound,        // the caller's engine runs, and its user or root listens where the sound
                  // configuration says (or the connection left this machine, unchecked),
                  // and the engine is not known to listen only elsewhere
    not_running,  // no engine process of the caller runs
    faulty,       // anything else
};

[[nodiscard]] StatusVerdict verdict(const StatusReport& report);

// The report for people: one "Label: value" line each, ending in a line feed;
// after the listener, a line saying where the engine listens when that is
// only elsewhere.
std::string status_text(const StatusReport& report);

// The report as one compact JSON object, without a line feed. Keys, always
// all present, in this order: engine_running, engine_pid, engine_listening
// (a list of "address:port" texts), engine_error, host, port, listening,
// listener_owner, listener_account, listener_error, config_path,
// config_sound, config_error, last_start_time, last_start_message (null
// where the report has nothing).
std::string status_json(const StatusReport& report);

// Looks at this system: the engine processes and their listening sockets,
// CONFIG_FILE, a connection to `target` or else the configured address
// (closed unused; QUILLMAR_TIMEOUT bounds it) and the engine's log.
StatusReport gather_status(asio::io_context& io,
                           const std::optional<net::Target>& target = std::nullopt);

// Gathers the report and writes it on standard output, as text or as one JSON
// line.
[[nodiscard]] StatusVerdict show_status(bool json, term::Output& output, asio::io_context& io,
                                        const std::optional<net::Target>& target = std::nullopt);

}  // namespace quillmar::commands
