// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/startup_log.hpp"

#include "platform/files.hpp"
#include "quillmar_external_utils/private_files.hpp"
#include "text/unicode.hpp"

namespace quillmar::reference_engine {

namespace {

namespace utils = external_utils;

// Keeps the last two decimal digits, so 7 gives "07" and 123 would give "23". Callers pass
// calendar and clock fields, which stay below 100.
std::string two_digits(unsigned value) {
    return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// One line whatever the message holds.
std::string log_line(std::string_view message, std::chrono::system_clock::time_point when) {
    std::string line = utc_timestamp(when) + ' ';
    for (std::size_t pos = 0; pos < message.size();) {
        const text::Decoded d = text::decode_at(message, pos);
        // Undecodable bytes become U+FFFD and control characters become spaces, so a line break
        // inside the message cannot start a second log entry. The only newline is the one added
        // after the loop.
        const char32_t c = d.valid ? d.code_point : U'\uFFFD';
        text::append_utf8(line, text::is_control(c) ? U' ' : c);
        pos += d.length;
    }
    line.push_back('\n');
    return line;
}

}  // namespace

std::string utc_timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps the time of day from going negative before 1970: one
    // second before the epoch gives 1969-12-31 and 23:59:59.
    const auto day = floor<days>(when);
    const year_month_day date(day);
    const hh_mm_ss time(floor<seconds>(when - day));
    return std::to_string(static_cast<int>(date.year())) + "-" +
           two_digits(static_cast<unsigned>(date.month())) + "-" +
           two_digits(static_cast<unsigned>(date.day())) + "T" +
           two_digits(static_cast<unsigned>(time.hours().count())) + ":" +
           two_digits(static_cast<unsigned>(time.minutes().count())) + ":" +
           two_digits(static_cast<unsigned>(time.seconds().count())) + "Z";
}

// The log is small and written only when a start fails, so it is simply
// rewritten whole.
std::expected<void, utils::IoError> append_to_log(const std::string& path, std::string_view message,
                                                  std::chrono::system_clock::time_point when,
                                                  std::size_t limit) {
    std::string log;
    // A log that does not exist yet counts as empty. Any other read error ends the call before the
    // write, so existing content that could not be read is not replaced.
    if (auto old = utils::read_whole_file(path); old) {
        log = std::move(*old);
    } else if (!(old.error().kind == utils::IoErrorKind::system &&
                 platform::is_not_found(old.error().code))) {
        return std::unexpected(old.error());
    }
    log += log_line(message, when);
    if (log.size() > limit) {
        // From the first line that starts within the last `limit` bytes; when
        // the newest line alone is longer, its end.
        const std::size_t newline = log.find('\n', log.size() - limit - 1);
        // With 100 bytes and a limit of 40, the search starts at index 59, because a newline there
        // means that a line starts at 60 and exactly 40 bytes remain. A newline is always found,
        // since log_line ends with one. If it is the last byte, index 99, nothing would follow it,
        // so the cut falls at 60 instead.
        log.erase(0, newline + 1 < log.size() ? newline + 1 : log.size() - limit);
    }
    return utils::write_whole_file(path, log, platform::Readers::owner_only);
}

}  // namespace quillmar::reference_engine
