// SPDX-License-Identifier: Apache-2.0
#include "engine_control/engine_control.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "engine_control/system_processes.hpp"
#include "quillmar_external_utils/engine_log.hpp"
#include "term/style.hpp"

namespace quillmar::engine_control {

namespace {

using term::Stream;

// Ties a text to its style and to the stream it belongs on, so that callers of `print` cannot mix
// them up.
struct Message {
    std::string_view text;
    term::Style style;
    Stream stream;
};

// Shared by two messages that differ only in their stream, one for each way `stop_engine` finds
// nothing running.
constexpr std::string_view k_not_been_running = "Engine has not been running";

constexpr Message k_engine_is_running{"Engine is running", term::bright_yellow, Stream::err};
constexpr Message k_failed_to_start{"Failed to start engine:", term::bold_red, Stream::err};
constexpr Message k_has_not_started{k_has_not_started_text, term::bold_red, Stream::err};
constexpr Message k_engine_started{"Engine started", term::bright_yellow, Stream::out};
// The listing was too short to name any process.
constexpr Message k_not_running_no_listing{k_not_been_running, term::bright_yellow, Stream::out};
// The listing names no engine.
constexpr Message k_not_running{k_not_been_running, term::bright_yellow, Stream::err};
constexpr Message k_failed_to_parse_pid{"Failed to parse PID", term::bold_red, Stream::err};
constexpr Message k_failed_to_stop{"Failed to stop engine:", term::bold_red, Stream::err};
constexpr Message k_engine_stopped{"Engine stopped", term::bright_yellow, Stream::err};

// The bare count is printed as seconds, so the wording holds only while the limit is expressed in
// that unit.
std::string still_there(ProcessId pid) {
    return "process " + std::to_string(pid) + " has not ended within " +
           std::to_string(k_engine_stop_limit.count()) + " seconds";
}

// One line; a detail (the system's words, which may name a path) is a
// second part in the same style, after one blank.
void print(term::Output& output, const Message& message,
           std::optional<std::string_view> detail = std::nullopt) {
    // Text and detail are painted separately, which leaves the blank between them unstyled. The
    // detail first passes through `outside_text` for the stream it will be written to, as it comes
    // from outside the program; the fixed text needs no such step.
    std::string line = term::paint(message.text, message.style, output.colour_on());
    if (detail) {
        line.push_back(' ');
        line.append(term::paint(output.outside_text(message.stream, *detail), message.style,
                                output.colour_on()));
    }
    if (message.stream == Stream::out) {
        output.out_line(line);
    } else {
        output.err_line(line);
    }
}

// A successful kill is not yet a stopped engine: success is printed only once the process is seen
// to be gone within the limit. Both failures use the same heading, followed by either the system's
// error or the note that the process is still there.
StopOutcome stop(term::Output& output, EngineProcesses& processes, ProcessId pid) {
    if (const auto killed = processes.kill(pid); !killed) {
        print(output, k_failed_to_stop, killed.error());
        return StopOutcome::failed;
    }
    if (!processes.wait_until_gone(pid, k_engine_stop_limit)) {
        print(output, k_failed_to_stop, still_there(pid));
        return StopOutcome::failed;
    }
    print(output, k_engine_stopped);
    return StopOutcome::stopped;
}

}  // namespace

// An engine that was already running is no failure, since the caller ends up with what was asked
// for.
bool is_failure(StartOutcome outcome) {
    return outcome == StartOutcome::not_started || outcome == StartOutcome::failed;
}

// Finding nothing to stop likewise does not count as a failure.
bool is_failure(StopOutcome outcome) { return outcome == StopOutcome::failed; }

// Goes on to launch only when the check clearly says that no engine runs; a check that itself
// fails ends here, because starting anyway could produce a second engine. Each way out prints its
// own status, so callers need only the outcome.
StartOutcome start_engine(term::Output& output, EngineProcesses& processes) {
    const auto running = processes.engine_running();
    if (!running) {
        print(output, k_failed_to_start, running.error());
        return StartOutcome::failed;
    }
    if (*running) {
        print(output, k_engine_is_running);
        return StartOutcome::running;
    }
    // Must be read before the launch. It is the baseline against which the log is compared if the
    // engine ends early; taken later, it could already contain the messages that explain the
    // failure.
    const std::string log_before = processes.start_log();
    const auto engine = processes.start();
    if (!engine) {
        print(output, k_failed_to_start, engine.error());
        // The hint is an extra for a person reading the error stream at a terminal, and appears
        // only when the program cannot be found. Redirected output gets the error line alone.
        if (output.err_is_terminal() && !processes.program_found()) {
            // Appended piece by piece: GCC 12 at -O3 takes a chain of + on a
            // one-character literal for an overlapping copy (-Wrestrict).
            std::string line = "`";
            line.append(k_engine_program).append("`").append(k_not_on_path_text);
            output.err_context_line(line);
        }
        return StartOutcome::failed;
    }
    // Launching successfully does not show that the engine stays up. The pause gives it time to
    // fail on its own before it is checked; without it, a process about to exit would be reported
    // as started.
    processes.sleep(k_engine_start_pause);
    // Two levels of result: an error means the state could not be determined, while a value of
    // false means that the engine has already ended. Only the second leads to the log messages.
    const auto alive = (*engine)->still_running();
    if (!alive) {
        print(output, k_failed_to_start, alive.error());
        return StartOutcome::failed;
    }
    if (!*alive) {
        print(output, k_has_not_started);
        // Why, as the engine wrote it to its log during this start.
        for (const std::string& message :
             external_utils::messages_appended(log_before, processes.start_log())) {
            output.err_line(output.outside_text(Stream::err, message));
        }
        return StartOutcome::not_started;
    }
    print(output, k_engine_started);
    return StartOutcome::started;
}

// The same start, carried out on the real system processes; the overload above takes them as a
// parameter so that another implementation can stand in or wrap them.
StartOutcome start_engine(term::Output& output) {
    SystemProcesses processes;
    return start_engine(output, processes);
}

// Looks up the engine first and kills only what the lookup found. A failed lookup and an
// unreadable process number are failures, whereas an engine that is not there is an ordinary
// outcome.
StopOutcome stop_engine(term::Output& output, EngineProcesses& processes) {
    const auto lookup = processes.first_engine();
    if (!lookup) {
        print(output, k_failed_to_stop, lookup.error());
        return StopOutcome::failed;
    }
    switch (lookup->result) {
        case EngineLookup::Result::listing_too_short:
            print(output, k_not_running_no_listing);
            return StopOutcome::not_running;
        case EngineLookup::Result::not_listed:
            print(output, k_not_running);
            return StopOutcome::not_running;
        case EngineLookup::Result::unreadable_pid:
            print(output, k_failed_to_parse_pid);
            return StopOutcome::failed;
        // The only case that leaves the switch, so the process number is used below only when an
        // engine was really found.
        case EngineLookup::Result::found: break;
    }
    return stop(output, processes, lookup->pid);
}

StopOutcome stop_engine(term::Output& output) {
    SystemProcesses processes;
    return stop_engine(output, processes);
}

}  // namespace quillmar::engine_control
