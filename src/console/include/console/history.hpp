// SPDX-License-Identifier: Apache-2.0
#pragma once

// The console's history of typed commands: what Up and Down recall, and the
// file that keeps it between sessions. A line that carries a secret is never
// kept, in memory or on disk.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmar_external_utils/io_error.hpp"

namespace quillmar::console {

inline constexpr std::size_t k_history_limit = 1000;
// The longest line kept (bytes); a longer one still runs.
inline constexpr std::size_t k_history_line_limit = 4096;

// Whether a typed command line may be kept: its first word names a console
// command that takes no password or secret (`create-owner`,
// `create-superowner`, `set-prod-secret` do, whatever words follow), and no
// word contains "password" in any case. A line that names no command is not
// kept either: it may be a password typed at the wrong prompt.
// Answers to prompts never come here.
bool may_remember(std::string_view line);

// The lines to recall, oldest first: each at most once, at most
// k_history_limit (the latest), none that `may_remember` refuses.
class ConsoleHistory {
public:
    // From a history file's text, one line each; lines that are refused or
    // not UTF-8 are dropped.
    static ConsoleHistory from_text(std::string_view text);

    // One line each, every line ended by a line feed.
    std::string to_text() const;

    // Keeps `line`, trimmed, when it may be remembered and is at most
    // k_history_line_limit bytes; an identical earlier line moves to the
    // end. True when kept.
    bool add(std::string_view line);

    std::span<const std::string> lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

// The history in the file at `path`; a missing file is an empty history.
// Fails when the file cannot be read (or is refused, as every file under
// `.quillmar` may be).
[[nodiscard]] std::expected<ConsoleHistory, external_utils::IoError> read_history_file(
    const std::string& path);

// Adds `line` to the history in the file at `path` as the file is now (another
// console may have added to it) and replaces the file whole, readable by its
// owner only; a reader never sees it half-written. The read and the write
// hold the file's update lock, so consoles adding at the same time lose no
// line; when the lock is not had in time the line is not kept. Fails, also
// when the file is there but cannot be read, and leaves the file as it was.
[[nodiscard]] std::expected<void, external_utils::IoError> add_to_history_file(
    const std::string& path, std::string_view line);

}  // namespace quillmar::console
