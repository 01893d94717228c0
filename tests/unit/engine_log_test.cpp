// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "quillmar_external_utils/engine_log.hpp"

namespace quillmar::external_utils {
namespace {

TEST(EngineLog, OnlyTheLinesOfThisStartAreShownWithoutTheirTimeStamps) {
    const std::string old_lines =
        "2026-01-01T00:00:00Z port 21210 on 0.0.0.0 is already in use\n"
        "2026-01-02T00:00:00Z the state file was refused\n";
    const std::string added = "2026-01-03T10:11:12Z port 1 on 0.0.0.0 is already in use\n";
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        std::vector<std::string> messages;
    };
    // `before` and `after` are the whole log at two moments. The log may lose lines at its front
    // while it grows, so `after` need not begin with `before`: with the oldest of two lines
    // dropped, the remaining old line must still be recognised and only the added one returned. If
    // no old line is left, all of `after` counts as new.
    const Case cases[] = {
        {"no log, none written", "", "", {}},
        {"log unchanged", old_lines, old_lines, {}},
        {"first line", "", added, {"port 1 on 0.0.0.0 is already in use"}},
        {"appended", old_lines, old_lines + added, {"port 1 on 0.0.0.0 is already in use"}},
        {"two appended",
         old_lines,
         old_lines + added + "2026-01-03T10:11:12Z second\n",
         {"port 1 on 0.0.0.0 is already in use", "second"}},
        {"oldest line dropped to stay short",
         old_lines,
         old_lines.substr(old_lines.find('\n') + 1) + added,
         {"port 1 on 0.0.0.0 is already in use"}},
        {"every old line dropped", old_lines, added, {"port 1 on 0.0.0.0 is already in use"}},
        {"a line without a blank is shown whole", "", "garbled\n", {"garbled"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(messages_appended(c.before, c.after), c.messages) << c.name;
    }
}

TEST(EngineLog, TheLastEntryIsTheLastLine) {
    struct Case {
        std::string log;
        std::optional<LogEntry> last;
    };
    // An empty log and a lone line feed hold no entry. A last line without a line feed still
    // counts. The split is at the first blank only, so "port 1 is in use" keeps its own blanks;
    // without a blank the time stamp is empty and the whole line is the message.
    const Case cases[] = {
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"2026-01-01T00:00:00Z first\n2026-01-02T00:00:00Z port 1 is in use\n",
         LogEntry{"2026-01-02T00:00:00Z", "port 1 is in use"}},
        {"2026-01-02T00:00:00Z cut short", LogEntry{"2026-01-02T00:00:00Z", "cut short"}},
        {"old\ngarbled\n", LogEntry{"", "garbled"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(last_entry(c.log), c.last) << c.log;
}

}  // namespace
}  // namespace quillmar::external_utils
