// SPDX-License-Identifier: Apache-2.0
#include "commands/settings.hpp"

#include <nlohmann/json.hpp>
#include <type_traits>
#include <variant>

#include "commands/configuration_line.hpp"
#include "engine_control/system_processes.hpp"
#include "platform/files.hpp"
#include "platform/process.hpp"
#include "quillmar_external_utils/configuration_context.hpp"
#include "quillmar_external_utils/configuration_fields.hpp"
#include "quillmar_external_utils/configuration_file.hpp"

namespace quillmar::commands {

namespace {

namespace utils = external_utils;
using Json = nlohmann::ordered_json;

// After `manual` when it is set, since nothing else tells why the permit
// counts no longer follow the environment.
constexpr std::string_view k_manual_note =
    "the permit counts were set with `default-permits`, which derives them all from one total";

// append_line picks among these overloads by the field's type. Without the one for bool, a flag
// would turn into a number and read 1 or 0.
std::string shown(std::uint16_t number) { return std::to_string(number); }
std::string shown(std::uint64_t number) { return std::to_string(number); }
std::string shown(bool flag) { return flag ? "true" : "false"; }
std::string shown(const std::string& text) { return text.empty() ? "(empty)" : text; }

// Numbers joined by a comma and a space: 4, 8 and 16 give "4, 8, 16". The text is empty only
// before the first number, which is how the loop knows to leave the comma out there.
std::string shown(const std::vector<std::uint64_t>& numbers) {
    if (numbers.empty()) return "(empty)";
    std::string text;
    for (const std::uint64_t number : numbers) {
        if (!text.empty()) text += ", ";
        text += std::to_string(number);
    }
    return text;
}

// The table's field type picks the overload: fields of the inner `setup` record have no notes, so
// append_line can ask for one whatever table it is walking.
std::string_view note_of(const utils::RecordField<utils::SetupMember>&) { return {}; }
std::string_view note_of(const utils::RecordField<utils::ConfigurationMember>& field) {
    // Two of these members are equal only when they point to the same member of Configuration, so
    // the note goes by the member and not by the field's printed name.
    return field.member == utils::ConfigurationMember{&utils::Configuration::manual}
               ? k_manual_note
               : std::string_view{};
}

// "name: VALUE UNIT (default)" or "name: VALUE UNIT (default: VALUE UNIT; NOTE)".
template <class Field, class Value>
void append_line(std::string& text, const Field& field, const Value& value,
                 const Value& default_value) {
    // Used for the stored value and for the default, so both carry the unit in the same way; a
    // field without a unit gets no trailing space.
    const auto with_unit = [&](const Value& v) {
        return field.unit.empty() ? shown(v) : shown(v) + " " + std::string(field.unit);
    };
    text += std::string(field.name) + ": " + with_unit(value);
    // A value equal to its default is printed once and ends here, so a note appears only beside a
    // value that differs.
    if (value == default_value) {
        text += " (default)\n";
        return;
    }
    text += " (default: " + with_unit(default_value);
    if (const std::string_view note = note_of(field); !note.empty()) {
        text += "; " + std::string(note);
    }
    text += ")\n";
}

// One line per field in table order; a record inside (`setup`) gives its own
// fields' lines.
template <class Record, class Fields>
void append_lines(std::string& text, const Record& stored, const Record& defaults,
                  const Fields& fields) {
    for (const auto& field : fields) {
        // The fields of one table point to members of different types, so the member pointer is
        // held in a variant; the visit gives each type its own copy of the code below, and one
        // pointer reads both records.
        std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(stored.*member)>;
                // Decided at compile time: `shown` has no overload for a Setup, so the branch for
                // plain values must not be compiled for that member.
                if constexpr (std::is_same_v<Value, utils::Setup>) {
                    append_lines(text, stored.*member, defaults.*member, utils::k_setup_fields);
                } else {
                    append_line(text, field, stored.*member, defaults.*member);
                }
            },
            field.member);
    }
}

// The fields as the file's body holds them, keys in table order.
template <class Record, class Fields>
void add_fields(Json& object, const Record& record, const Fields& fields) {
    for (const auto& field : fields) {
        std::visit(
            [&](auto member) {
                // An ordered_json keeps keys in the order they are first used, so walking the
                // table gives the file's order.
                Json& slot = object[std::string(field.name)];
                if constexpr (std::is_same_v<std::remove_cvref_t<decltype(record.*member)>,
                                             utils::Setup>) {
                    // Made an object first, so that `setup` is one even if no field were added;
                    // the recursion then fills this slot and leaves the parent's keys alone.
                    slot = Json::object();
                    add_fields(slot, record.*member, utils::k_setup_fields);
                } else {
                    slot = record.*member;
                }
            },
            field.member);
    }
}

}  // namespace

// Gives three answers. A change before the start is false, and one later than the start by more
// than k_unplaced_after_start_ns is true. In between, the bound included, the order cannot be told
// and nothing is returned. With a start at 1000, a change at 999 gives false.
std::optional<bool> changed_after_start(std::int64_t modified, std::int64_t started) {
    if (modified < started) return false;
    if (modified - started <= k_unplaced_after_start_ns) return std::nullopt;
    return true;
}

std::string settings_text(const SettingsReport& report) {
    std::string text = configuration_line(
        report.path,
        report.stored ? std::nullopt : std::optional<std::string_view>(report.stored.error().text));
    // Without a stored record there are no values to list, so the configuration line with its
    // error is the whole text.
    if (!report.stored) return text;
    append_lines(text, *report.stored, report.defaults, utils::k_configuration_fields);
    // Compared with true because the optional has three states: neither "unchanged" nor "cannot be
    // told" may print this advice.
    if (report.changed_since_engine_start == true) {
        text += "The file changed after the engine";
        if (report.engine_pid) text += " (process " + std::to_string(*report.engine_pid) + ")";
        text += " started: the settings take effect at its next start (`quillmar restart`)\n";
    }
    return text;
}

std::string settings_json(const SettingsReport& report) {
    Json json;
    json["path"] = report.path;
    json["sound"] = report.stored.has_value();
    // Null covers both no engine found and an order that could not be told; false is kept for a
    // file known to be older than the start.
    json["changed_since_engine_start"] = report.changed_since_engine_start
                                             ? Json(*report.changed_since_engine_start)
                                             : Json(nullptr);
    if (report.stored) {
        // The fields go beside `path` and `sound` in the same object, not under a key of their
        // own; a failed read gives `error` in their place.
        add_fields(json, *report.stored, utils::k_configuration_fields);
    } else {
        json["error"] = report.stored.error().text;
    }
    // A path or a system's text is not always UTF-8: such bytes become U+FFFD.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Every early return below hands back a usable report: the file's part is complete by then, and
// only the engine's part stays empty.
SettingsReport gather_settings() {
    SettingsReport report{
        .path = utils::CONFIG_FILE.path(),
        .stored = {},
        .defaults = utils::Configuration::from_environment(utils::k_first_server_only),
        .engine_pid = {},
        .changed_since_engine_start = {},
    };
    report.stored = utils::read_from_file(report.path);
    // Taken after the read, so that a change made meanwhile still counts.
    const auto identity = platform::file_identity(report.path);

    engine_control::SystemProcesses processes;
    const auto lookup = processes.first_engine();
    if (!lookup || lookup->result != engine_control::EngineLookup::Result::found) return report;
    // The process id is reported only together with a start time, since it serves to explain the
    // comparison with the file's change.
    const auto started = platform::process_start_time(lookup->pid);
    if (!started) return report;
    report.engine_pid = lookup->pid;
    if (identity)
        report.changed_since_engine_start = changed_after_start(identity->modified, *started);
    return report;
}

// In text form the error's context also goes to the error stream; in JSON form the error is in the
// object alone. The result says whether the file could be read as a sound record, not whether the
// engine runs.
bool show_settings(bool json, term::Output& output) {
    const SettingsReport report = gather_settings();
    if (json) {
        output.out_line(settings_json(report));
    } else {
        output.out_text(output.outside_text(term::Stream::out, settings_text(report)));
        if (!report.stored) {
            output.err_context_line(
                utils::configuration_file_context(report.path, report.stored.error()));
        }
    }
    return report.stored.has_value();
}

}  // namespace quillmar::commands
