// SPDX-License-Identifier: Apache-2.0
#include "commands/status.hpp"

#include <nlohmann/json.hpp>

#include "commands/configuration_line.hpp"
#include "commands/engine_listening.hpp"
#include "engine_control/system_processes.hpp"
#include "net/exchange.hpp"
#include "net/exchange_limits.hpp"
#include "net/send_request.hpp"
#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/configuration_file.hpp"
#include "quillmar_external_utils/engine_log.hpp"
#include "quillmar_external_utils/functions.hpp"

namespace quillmar::commands {

namespace {

using Json = nlohmann::ordered_json;

// The listener's owner as the JSON form names it.
std::optional<std::string_view> owner_key(ListenerState state) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a state is added. The two states without a listener have no owner and end as null
    // in the JSON.
    switch (state) {
        case ListenerState::this_user: return "this_user";
        case ListenerState::superuser: return "superuser";
        case ListenerState::other_user: return "other_user";
        case ListenerState::unknown_owner: return "unknown";
        case ListenerState::not_checked: return "not_checked";
        case ListenerState::not_tried:
        case ListenerState::not_listening: break;
    }
    return std::nullopt;
}

std::string listener_text(const StatusReport& report) {
    // listener_detail means different things by state: the reason when nothing listens, the
    // account when another user does. The other states do not print it.
    switch (report.listener) {
        case ListenerState::not_tried: return "not tried (no address)";
        case ListenerState::not_listening: return "none (" + report.listener_detail + ")";
        case ListenerState::this_user: return "this user's";
        case ListenerState::superuser: return "the superuser's";
        case ListenerState::other_user: return "another user's (" + report.listener_detail + ")";
        case ListenerState::unknown_owner: return "owner cannot be found";
        case ListenerState::not_checked: return "not checked (not this machine)";
    }
    return {};
}

// The tests go from least known to most: no answer from the system, no engine, an engine without a
// readable id, then one with it, as in "running, process 412". The order matters, as each later
// step reads an optional the earlier ones have checked.
std::string engine_text(const StatusReport& report) {
    if (!report.engine_running) return "cannot be told (" + report.engine_error + ")";
    if (!*report.engine_running) return "not running";
    if (!report.engine_pid) return "running";
    std::string text = "running, process " + std::to_string(*report.engine_pid);
    // Addresses that could not be told and an empty list are both left out here; the JSON form
    // keeps them apart as null and [].
    if (report.engine_listening && !report.engine_listening->empty()) {
        text += ", listening on " + joined_addresses(*report.engine_listening);
    }
    return text;
}

ListenerState listener_state(net::ListenerOwner owner) {
    switch (owner) {
        case net::ListenerOwner::this_user: return ListenerState::this_user;
        case net::ListenerOwner::superuser: return ListenerState::superuser;
        case net::ListenerOwner::other_user: return ListenerState::other_user;
        case net::ListenerOwner::unknown: return ListenerState::unknown_owner;
        case net::ListenerOwner::not_checked: return ListenerState::not_checked;
    }
    // Reached only by a value outside the enumeration. It counts as an unknown owner, which
    // verdict does not accept as the user's own.
    return ListenerState::unknown_owner;
}

// Text or null.
Json text_or_null(const std::optional<std::string>& text) {
    // Goes by presence alone: an optional that holds an empty text stays "" and does not become
    // null.
    return text ? Json(*text) : Json(nullptr);
}

// For the report's plain strings, where empty is the mark for nothing to say.
Json text_or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

}  // namespace

StatusVerdict verdict(const StatusReport& report) {
    // True only when the system answered that no engine runs. It comes first, so a stopped engine
    // is not_running even if the file is faulty too; an engine that could not be looked up goes on
    // and ends as faulty.
    if (report.engine_running == false) return StatusVerdict::not_running;
    // not_checked is accepted because a listener on another machine has no owner to ask for here;
    // unknown_owner is not, since that socket is on this machine.
    const bool own_listener = report.listener == ListenerState::this_user ||
                              report.listener == ListenerState::superuser ||
                              report.listener == ListenerState::not_checked;
    // This tests only that engine_running holds a value, which is enough: a held false has already
    // returned above.
    if (report.engine_running && report.config_sound && own_listener &&
        !report.engine_listens_elsewhere) {
        return StatusVerdict::sound;
    }
    return StatusVerdict::faulty;
}

std::string status_text(const StatusReport& report) {
    std::string text = "Engine: " + engine_text(report) + "\n";
    text += "Address: ";
    // Host and port are needed together. gather_status leaves them unset only when no target was
    // given and the file did not pass, hence the reason in the text.
    text += report.host && report.port ? *report.host + ", port " + std::to_string(*report.port)
                                       : std::string("unknown (the configuration is not sound)");
    if (report.address_chosen) text += " (given on the command line)";
    text += "\nListener: " + listener_text(report) + "\n";
    if (report.engine_listens_elsewhere && report.engine_listening) {
        text += listening_elsewhere_text(*report.engine_listening) + "\n";
    }
    text += configuration_line(
        report.config_path,
        report.config_sound ? std::nullopt : std::optional<std::string_view>(report.config_error));
    // The message decides whether the line appears; the time is only put before it when there is
    // one.
    if (report.last_start_message) {
        text += "Last start: ";
        if (report.last_start_time) text += *report.last_start_time + " ";
        text += *report.last_start_message + "\n";
    }
    return text;
}

std::string status_json(const StatusReport& report) {
    // Makes `listening` a three-way answer: null when no address was tried, false when nothing
    // accepted, true for every other state, even when the owner is unknown or was not checked.
    const bool tried = report.listener != ListenerState::not_tried;
    const bool listening = tried && report.listener != ListenerState::not_listening;
    const auto owner = owner_key(report.listener);
    Json json;
    json["engine_running"] = report.engine_running ? Json(*report.engine_running) : Json(nullptr);
    json["engine_pid"] = report.engine_pid ? Json(*report.engine_pid) : Json(nullptr);
    json["engine_listening"] =
        report.engine_listening ? Json(*report.engine_listening) : Json(nullptr);
    json["engine_error"] = text_or_null(report.engine_error);
    json["host"] = text_or_null(report.host);
    json["port"] = report.port ? Json(*report.port) : Json(nullptr);
    json["listening"] = tried ? Json(listening) : Json(nullptr);
    json["listener_owner"] = owner ? Json(*owner) : Json(nullptr);
    // The one detail text goes to listener_account or listener_error by state, so at most one of
    // the two keys is not null.
    json["listener_account"] = report.listener == ListenerState::other_user
                                   ? text_or_null(report.listener_detail)
                                   : Json(nullptr);
    json["listener_error"] = report.listener == ListenerState::not_listening
                                 ? text_or_null(report.listener_detail)
                                 : Json(nullptr);
    json["config_path"] = report.config_path;
    json["config_sound"] = report.config_sound;
    json["config_error"] = text_or_null(report.config_error);
    json["last_start_time"] = text_or_null(report.last_start_time);
    json["last_start_message"] = text_or_null(report.last_start_message);
    // System texts are not always UTF-8: such bytes become U+FFFD.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Fills the report step by step: process, file, listener, the engine's sockets, log. A step that
// fails leaves its fields empty and the later ones still run. The process comes first because the
// last two steps depend on what it found.
StatusReport gather_status(asio::io_context& io, const std::optional<net::Target>& target) {
    StatusReport report;
    engine_control::SystemProcesses processes;
    if (const auto lookup = processes.first_engine(); !lookup) {
        report.engine_error = lookup.error();
    } else {
        using Result = engine_control::EngineLookup::Result;
        // An engine whose id cannot be read still counts as running. Its id stays unset, so its
        // sockets are not looked up, and the log is not read either.
        report.engine_running =
            lookup->result == Result::found || lookup->result == Result::unreadable_pid;
        if (lookup->result == Result::found) report.engine_pid = lookup->pid;
    }

    report.config_path = external_utils::CONFIG_FILE.path();
    // Read even when a target is given: the verdict needs to know whether the file is sound, and
    // the engine's sockets are judged by its address.
    const auto configuration = external_utils::read_from_file(report.config_path);
    report.config_sound = configuration.has_value();
    if (!configuration) report.config_error = configuration.error().text;
    // The chosen address wins over the file's, and lets the listener be probed even when the file
    // does not pass.
    if (target) {
        report.host = target->host;
        report.port = target->port;
        report.address_chosen = true;
    } else if (configuration) {
        report.host = configuration->setup.host;
        report.port = configuration->setup.port;
    }
    if (report.host && report.port) {
        net::ListenerProbe probe =
            net::probe_listener(*report.host, *report.port, io,
                                net::exchange_limits(external_utils::process_environment()));
        // The probe's owner is looked at only when something accepted the connection.
        report.listener =
            probe.listening ? listener_state(probe.owner) : ListenerState::not_listening;
        report.listener_detail = std::move(probe.detail);
    }

    if (report.engine_pid) {
        // Judged against the configuration the engine reads, whatever address
        // this run looked at.
        std::optional<net::Target> configured;
        if (configuration)
            configured = net::Target{configuration->setup.host, configuration->setup.port};
        // When the sockets cannot be read, engine_listens_elsewhere keeps its false, so not
        // knowing does not turn the verdict to faulty.
        if (auto listening = engine_listening(*report.engine_pid, configured)) {
            report.engine_listening = std::move(listening->addresses);
            report.engine_listens_elsewhere = listening->elsewhere;
        }
    }

    // Needs a definite "not running": after a failed lookup the log's last line could belong to an
    // engine that still runs.
    if (report.engine_running == false) {
        if (auto last = external_utils::last_entry(external_utils::read_engine_log())) {
            // An empty time stays unset, so the text form gets no stray space and the JSON form
            // gets null instead of "".
            if (!last->time.empty()) report.last_start_time = std::move(last->time);
            report.last_start_message = std::move(last->message);
        }
    }
    return report;
}

StatusVerdict show_status(bool json, term::Output& output, asio::io_context& io,
                          const std::optional<net::Target>& target) {
    const StatusReport report = gather_status(io, target);
    if (json) {
        output.out_line(status_json(report));
    } else {
        output.out_text(output.outside_text(term::Stream::out, status_text(report)));
    }
    // Judged from the same report that was printed, so the result and the output cannot disagree.
    return verdict(report);
}

}  // namespace quillmar::commands
