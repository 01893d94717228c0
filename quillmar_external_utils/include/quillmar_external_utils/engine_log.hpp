// SPDX-License-Identifier: Apache-2.0
#pragma once

// The engine's log of start-up failures, shared by the engine that writes it
// and the front end that shows what one start added to it. Each line is a
// time stamp, one blank and the message.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmar_external_utils/configuration.hpp"

namespace quillmar::external_utils {

inline const HomeFile k_engine_log_file{KeptFile::engine_log};

// The log's bytes; empty when it cannot be read (a missing log included).
std::string read_engine_log();

// The messages, without their time stamps, of the lines that `after` holds
// beyond `before`: the log as it was before a start and as that start left
// it. The engine keeps the log short by dropping its oldest lines, so
// `after` may have lost some of `before`'s first lines.
std::vector<std::string> messages_appended(std::string_view before, std::string_view after);

// One line of the log.
struct LogEntry {
    std::string time;  // empty when the line has no blank
    std::string message;

    bool operator==(const LogEntry&) const = default;
};

// The log's last line; nothing when it has none.
std::optional<LogEntry> last_entry(std::string_view log);

}  // namespace quillmar::external_utils
