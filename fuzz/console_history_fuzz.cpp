// SPDX-License-Identifier: Apache-2.0
// The console's history file as read back (a file anyone with the account
// may have edited), and Tab's completion of whatever stands before the
// cursor: both must keep their promises for any bytes.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "console/completion.hpp"
#include "console/history.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillmar::console;
    const std::string input(reinterpret_cast<const char*>(data), size);

    const ConsoleHistory history = ConsoleHistory::from_text(input);
    FUZZ_CHECK(history.lines().size() <= k_history_limit);
    std::set<std::string> seen;
    for (const std::string& line : history.lines()) {
        FUZZ_CHECK(may_remember(line));
        FUZZ_CHECK(line.find('\n') == std::string::npos);
        FUZZ_CHECK(seen.insert(line).second);
    }
    FUZZ_CHECK(ConsoleHistory::from_text(history.to_text()).to_text() == history.to_text());

    // A single match is completed, never offered; what is offered are whole
    // words of the command table.
    const auto completed = complete_console_line(input);
    FUZZ_CHECK(completed.choices.size() != 1);
    for (const std::string& choice : completed.choices) {
        FUZZ_CHECK(!choice.empty() && choice.find(' ') == std::string::npos);
    }
    return 0;
}
