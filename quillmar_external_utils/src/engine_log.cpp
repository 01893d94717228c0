// SPDX-License-Identifier: Apache-2.0
#include "quillmar_external_utils/engine_log.hpp"

#include <algorithm>

#include "quillmar_external_utils/private_files.hpp"

namespace quillmar::external_utils {

namespace {

// Where the lines new in `after` begin: after what is left of `before` once
// its oldest lines were dropped.
std::size_t start_of_new_lines(std::string_view before, std::string_view after) {
    for (std::size_t kept_from = 0; kept_from < before.size();) {
        const std::string_view kept = before.substr(kept_from);
        if (after.starts_with(kept)) return kept.size();
        const std::size_t newline = before.find('\n', kept_from);
        if (newline == std::string_view::npos) break;
        kept_from = newline + 1;
    }
    return 0;
}

// A line as its time stamp and its message, split at the first blank.
LogEntry split_line(std::string_view line) {
    const std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return {{}, std::string(line)};
    return {std::string(line.substr(0, blank)), std::string(line.substr(blank + 1))};
}

}  // namespace

std::string read_engine_log() {
    auto log = read_whole_file(k_engine_log_file.path());
    return log ? std::move(*log) : std::string();
}

std::vector<std::string> messages_appended(std::string_view before, std::string_view after) {
    std::vector<std::string> messages;
    std::string_view added = after.substr(start_of_new_lines(before, after));
    while (!added.empty()) {
        const std::size_t end = std::min(added.find('\n'), added.size());
        messages.push_back(split_line(added.substr(0, end)).message);
        added.remove_prefix(std::min(end + 1, added.size()));
    }
    return messages;
}

std::optional<LogEntry> last_entry(std::string_view log) {
    if (log.ends_with('\n')) log.remove_suffix(1);
    if (log.empty()) return std::nullopt;
    const std::size_t newline = log.rfind('\n');
    return split_line(newline == std::string_view::npos ? log : log.substr(newline + 1));
}

}  // namespace quillmar::external_utils
