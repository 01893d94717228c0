#include "console/history.hpp"

#include <algorithm>
#include <array>

#include "console/command_table.hpp"
#include "platform/files.hpp"
#include "text/unicode.hpp"

namespace quillmar::console {

namespace {

constexpr std::string_view k_secret_command = "set-prod-secret";
constexpr std::string_view k_password_word = "password";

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
    if (words.empty() || words.front() == k_secret_command) return false;
    if (find_command(words.front(), true) == nullptr) return false;
    return std::ranges::none_of(words, mentions_password);
}

ConsoleHistory ConsoleHistory::from_text(std::string_view text) {
    ConsoleHistory history;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        history.add(text.substr(0, end));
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
    const std::string kept(text::trim(line));
    std::erase(m_lines, kept);
    m_lines.push_back(kept);
    if (m_lines.size() > k_history_limit) {
        m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<std::ptrdiff_t>(
                                                             m_lines.size() - k_history_limit));
    }
    return true;
}

std::expected<ConsoleHistory, std::error_code> read_history_file(const std::string& path) {
    auto file = platform::InputFile::open(path);
    if (!file) {
        if (platform::is_not_found(file.error())) return ConsoleHistory{};
        return std::unexpected(file.error());
    }
    std::string text;
    std::array<char, 16384> buffer;
    for (;;) {
        const auto read = file->read_some(buffer);
        if (!read) return std::unexpected(read.error());
        if (*read == 0) break;
        text.append(buffer.data(), *read);
    }
    return ConsoleHistory::from_text(text);
}

std::expected<void, std::error_code> add_to_history_file(const std::string& path,
                                                         std::string_view line) {
    auto history = read_history_file(path);
    if (!history) return std::unexpected(history.error());
    history->add(line);
    auto file = platform::AtomicFile::create(path, platform::Readers::owner_only);
    if (!file) return std::unexpected(file.error());
    const std::string text = history->to_text();
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto written = file->write_some(rest);
        if (!written) return std::unexpected(written.error());
        if (*written == 0) return std::unexpected(std::make_error_code(std::errc::io_error));
        rest.remove_prefix(*written);
    }
    return file->commit();
}

}  // namespace quillmar::console
