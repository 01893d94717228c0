// SPDX-License-Identifier: Apache-2.0
#include "console/history.hpp"

#include <algorithm>

#include "console/command_table.hpp"
#include "platform/files.hpp"
#include "quillmar_external_utils/backups_and_update_lock.hpp"
#include "quillmar_external_utils/private_files.hpp"
#include "text/unicode.hpp"

namespace quillmar::console {

namespace {

// Decides which typed lines may be remembered, keeps them oldest first, and carries them to and
// from a file. Lines just typed and lines loaded from the file both pass through
// ConsoleHistory::add, so the same filter and limits hold for either. Saving a line is a read, add
// and rewrite of the whole file under one lock, which has to be held until the write is done.
constexpr std::string_view k_password_word = "password";

// Finds the word anywhere inside a longer one, so "MyPassword1" counts. Only ASCII letters are
// lowered, which leaves the bytes of other UTF-8 characters alone.
bool mentions_password(std::string_view word) {
    std::string lower(word);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower.find(k_password_word) != std::string::npos;
}

}  // namespace

bool may_remember(std::string_view line) {
    if (!text::is_valid_utf8(line)) return false;
    const auto words = text::split_white_space(line);
    if (words.empty()) return false;
    // Decided by the command, not by its keywords: a secret typed without
    // its keyword, or with a misspelt one, is a secret all the same.
    const CommandEntry* entry = find_command(words.front(), true);
    if (entry == nullptr || entry->grammar.takes_secret()) return false;
    return std::ranges::none_of(words, mentions_password);
}

ConsoleHistory ConsoleHistory::from_text(std::string_view text) {
    ConsoleHistory history;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        history.add(text.substr(0, end));
        // Without a further line feed `end` is npos, and npos + 1 wraps to 0: nothing would be
        // removed and the loop would not end. Hence the separate case that drops the rest.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return history;
}

std::string ConsoleHistory::to_text() const {
    std::string text;
    for (const std::string& line : m_lines)
        text.append(line).push_back('\n');
    return text;
}

bool ConsoleHistory::add(std::string_view line) {
    if (!may_remember(line)) return false;
    // Trimming comes before the length check and the search for duplicates, so outer blanks
    // neither count towards the limit nor make two lines differ.
    const std::string kept(text::trim(line));
    if (kept.size() > k_history_line_limit) return false;
    // Erasing before appending moves a repeated line to the newest place instead of storing it
    // twice.
    std::erase(m_lines, kept);
    m_lines.push_back(kept);
    if (m_lines.size() > k_history_limit) {
        // Drops the oldest lines from the front: with 1001 lines and a limit of 1000, the first
        // one goes.
        m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(
                                                             m_lines.size() - k_history_limit));
    }
    return true;
}

std::expected<ConsoleHistory, external_utils::IoError> read_history_file(const std::string& path) {
    auto text = external_utils::read_whole_file(path);
    if (!text) {
        const external_utils::IoError& error = text.error();
        // Only a missing file counts as empty. Any other error must reach add_to_history_file,
        // which would otherwise replace a file it could not read with a single line.
        if (error.kind == external_utils::IoErrorKind::system && platform::is_not_found(error.code))
            return ConsoleHistory{};
        return std::unexpected(error);
    }
    return ConsoleHistory::from_text(*text);
}

std::expected<void, external_utils::IoError> add_to_history_file(const std::string& path,
                                                                 std::string_view line) {
    // Another console may be adding its line now: without the lock one of the
    // two would replace the file without the other's line.
    const auto lock = external_utils::lock_for_update(path);
    if (!lock) return std::unexpected(lock.error());
    auto history = read_history_file(path);
    if (!history) return std::unexpected(history.error());
    // The result is not needed: when the line is refused, the file is still rewritten, without any
    // older lines that the filter dropped while reading.
    history->add(line);
    return external_utils::write_whole_file(path, history->to_text(),
                                            platform::Readers::owner_only);
}

}  // namespace quillmar::console
