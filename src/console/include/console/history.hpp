#pragma once

// The console's history of typed commands: what Up and Down recall, and the
// file that keeps it between sessions. A line that carries a secret is never
// kept, in memory or on disk.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quillmar::console {

inline constexpr std::size_t k_history_limit = 1000;
inline constexpr std::string_view k_history_file = ".quillmar/console_history";

// Whether a typed command line may be kept: its first word names a console
// command other than `set-prod-secret` (whose words carry the production
// secret), and no word contains "password" in any case. A line that names no
// command is not kept either: it may be a password typed at the wrong prompt.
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

    // Keeps `line`, trimmed, when it may be remembered; an identical earlier
    // line moves to the end. True when kept.
    bool add(std::string_view line);

    std::span<const std::string> lines() const { return m_lines; }

private:
    std::vector<std::string> m_lines;
};

// The history in the file at `path`; a missing file is an empty history.
// Fails with the system's error when the file cannot be read.
std::expected<ConsoleHistory, std::error_code> read_history_file(const std::string& path);

// Adds `line` to the history in the file at `path` as the file is now (another
// console may have added to it) and replaces the file whole, readable by its
// owner only; a reader never sees it half-written. Fails with the system's
// error, also when the file is there but cannot be read, and leaves the file
// as it was.
std::expected<void, std::error_code> add_to_history_file(const std::string& path,
                                                         std::string_view line);

}  // namespace quillmar::console
