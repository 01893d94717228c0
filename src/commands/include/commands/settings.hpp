// SPDX-License-Identifier: Apache-2.0
#pragma once

// `quillmar settings`: every field of the configuration file with its value,
// its unit and whether it differs from the default (the record a fresh file
// would hold here and now), the file's path and soundness, and whether it
// changed after the caller's running engine started. Nothing is started or
// sent; only `--init` writes.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "quillmar_external_utils/configuration.hpp"
#include "quillmar_external_utils/io_error.hpp"
#include "term/output.hpp"

namespace quillmar::commands {

struct SettingsReport {
    std::string path;
    // The record the file holds, or why it is not sound.
    std::expected<external_utils::Configuration, external_utils::IoError> stored;
    external_utils::Configuration defaults;
    // The caller's running engine, when its start could be told.
    std::optional<std::uint32_t> engine_pid;
    // Whether the file changed after that engine started; nothing when no
    // engine of the caller runs or it cannot be told.
    std::optional<bool> changed_since_engine_start;
};

// How long after an engine's start a change of the file cannot be placed
// before or after the engine read it: the engine reads it (and writes a
// missing one) as it starts, and some file systems keep times to 2 s.
inline constexpr std::int64_t k_unplaced_after_start_ns = 2'000'000'000;

// Whether a file modified at `modified` changed after a process that started
// at `started` (both in nanoseconds since 1970, the start rounded down to a
// clock tick): false before the start, nothing within
// k_unplaced_after_start_ns after it, true later.
std::optional<bool> changed_after_start(std::int64_t modified, std::int64_t started);

// The report for people: the file's line, then one "name: value" line per
// field (host and port of `setup` on lines of their own), each saying
// "(default)" or "(default: VALUE)", and a line when the engine has not
// read the file as it is. Ends in a line feed.
std::string settings_text(const SettingsReport& report);

// The report as one compact JSON object, without a line feed: path, sound,
// changed_since_engine_start (null: not known), then the record's fields
// as the file holds them, or `error` when it is not sound.
std::string settings_json(const SettingsReport& report);

// Looks at this system: CONFIG_FILE, the environment's defaults and the
// caller's engine process.
SettingsReport gather_settings();

// Gathers the report and writes it on standard output, as text or as one JSON
// line; on a terminal, a file that is not sound is followed by what mends
// it. False when the file is not sound.
[[nodiscard]] bool show_settings(bool json, term::Output& output);

}  // namespace quillmar::commands
