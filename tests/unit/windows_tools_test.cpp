// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "engine_control/windows_tools.hpp"
#include "platform/windows_command_line.hpp"

namespace quillmar::engine_control {
namespace {

using Result = EngineLookup::Result;

// Stands in for a tool that was started and ended, so the tests feed fixed output and exit
// statuses to the readers of wmic, tasklist and taskkill and no process runs. A tool that could
// not be started is the other state of the same type, held in `not_found` below.
ToolRun ran(std::string output, int exit_status = 0) {
    return platform::CapturedRun{std::move(output), exit_status};
}

// The wmic and tasklist readers put "failed to execute" and the tool's name before this error's
// message, while taskkill's outcome passes the message on bare; the tests pin both wordings.
const ToolRun not_found =
    std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));

TEST(Wmic, CommandAsksForTheEnginesImage) {
    const ToolCommand command = wmic_command();
    EXPECT_EQ(command.program, "wmic");
    // The condition is one word with its single quotes inside. It holds no blank, so it goes onto
    // the command line without double quotes, as the last test shows.
    EXPECT_EQ(command.arguments,
              (std::vector<std::string>{"process", "where", "name='quillmar_bin.exe'", "get",
                                        "ProcessId"}));
}

// The reader drops everything up to the first line feed as the header, then looks for anything but
// white space in the rest. "ProcessId\r\n\r\n7" leaves a blank line and "7", so the engine counts
// as running; "4242\r\n" leaves nothing after its header.
TEST(Wmic, AnyNonBlankLineAfterTheHeaderMeansRunning) {
    struct Case {
        std::string output;
        bool running;
    };
    const Case cases[] = {
        {"", false},
        {"ProcessId  \r\n", false},
        {"ProcessId\r\n", false},
        {"4242\r\n", false},  // the first line is the header, whatever it holds
        {"ProcessId  \r\n\r\n\r\n", false},
        {"ProcessId\n\r\r\n\r\n \t\r\n", false},           // carriage-return-only and blank lines
        {"ProcessId\r\n\xC2\xA0\xE3\x80\x80\r\n", false},  // Unicode white space only
        {"ProcessId  \r\n4242  \r\n\r\n", true},
        {"ProcessId\r\nNo Instance(s) Available.\r\n", true},  // not parsed: any text counts
        {"ProcessId\r\n\r\n7", true},                          // a last line without line feed
        {"ProcessId\r\n\xFF\r\n", true},  // invalid bytes decode to a visible replacement
        {"\xFF\xFE\r\n\r\n", false},      // nor does an undecodable header matter
    };
    for (const Case& c : cases) {
        const auto running = engine_listed_by_wmic(ran(c.output));
        EXPECT_TRUE(running.has_value()) << c.output;
        // EXPECT_TRUE lets the test go on after a failure, and reading the value of a result that
        // holds an error is undefined, so the case ends here.
        if (!running) continue;
        EXPECT_EQ(*running, c.running) << c.output;
    }
    EXPECT_EQ(engine_listed_by_wmic(not_found).error(),
              "failed to execute wmic: No such file or directory");
}

// What wmic writes into a pipe: UTF-16LE after a byte-order mark, lines
// ended by CR LF (and CR CR LF on some versions), the header and the ids
// padded with blanks. With no matching process it writes "No Instance(s)
// Available." to standard error and nothing to standard output.
std::string utf16le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    // The low byte goes first: '4' becomes 34 00 and U+3000 becomes 00 30. Bytes are pushed one at
    // a time because the zeros belong to the text.
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

// Same rule as above, applied after decoding. Order matters: U+3000 is the bytes 00 30, and 30
// alone would look like the digit 0, so white space can only be judged on decoded characters.
TEST(Wmic, ReadsTheUtf16ItWritesIntoAPipe) {
    struct Case {
        std::string output;
        bool running;
    };
    const Case cases[] = {
        {utf16le(u"ProcessId  \r\n4242       \r\n\r\n"), true},
        {utf16le(u"ProcessId  \r\r\n4242       \r\r\n\r\r\n"), true},
        {utf16le(u"ProcessId  \r\n17\r\n4242\r\n"), true},
        {utf16le(u"ProcessId  \r\n\r\n"), false},  // the header alone: no process
        {utf16le(u"ProcessId  \r\n\u3000\r\n"), false},
        {utf16le(u"ProcessId\r\n\xD800\r\n"), true},        // an unpaired surrogate shows
        {utf16le(u"ProcessId\r\n4").append("\x34"), true},  // an odd last byte shows
        {utf16le(u""), false},
        {"", false},  // no instance: standard output stays empty
    };
    for (const Case& c : cases) {
        const auto running = engine_listed_by_wmic(ran(c.output));
        EXPECT_TRUE(running.has_value());
        if (!running) continue;
        // PrintToString escapes the zero bytes and the byte-order mark, which would garble the
        // message if streamed raw.
        EXPECT_EQ(*running, c.running) << ::testing::PrintToString(c.output);
    }
}

TEST(Tasklist, CommandFiltersByImageAsOneArgument) {
    const ToolCommand command = tasklist_command();
    EXPECT_EQ(command.program, "tasklist");
    EXPECT_EQ(command.arguments,
              (std::vector<std::string>{"/FI", "IMAGENAME eq quillmar_bin.exe"}));
    // The filter reaches tasklist as one quoted argument.
    std::vector<std::string> words{command.program};
    // The program's name leads the list, as the joined line starts with it. Without quotes the
    // blanks in the filter would split it into three words.
    words.insert(words.end(), command.arguments.begin(), command.arguments.end());
    EXPECT_EQ(platform::windows_command_line(words),
              "tasklist /FI \"IMAGENAME eq quillmar_bin.exe\"");
}

// The output is split at line feeds and needs at least two segments. The first is skipped, then
// the first row starting with the image name settles the result, even when its process id cannot
// be read: "12a" in one row is not made good by "7" in the next.
TEST(Tasklist, TheFirstRowNamingTheImageDecides) {
    // The leading CR LF makes the skipped first segment an empty line, so the titles and the rule
    // of equals signs are searched as rows too and must not match.
    const std::string header =
        "\r\nImage Name                     PID Session Name        Session#    Mem Usage\r\n"
        "========================= ======== ================ =========== ============\r\n";
    struct Case {
        std::string output;
        EngineLookup expected;
    };
    // The id must fit 32 bits without sign: 4294967295 is the largest accepted and 4294967296 is
    // unreadable, not wrapped to 0. A plus sign and leading zeros are allowed, a plus sign alone
    // is not. The name is matched by case, and a longer name such as the .bak one still matches.
    // In the last case the literal is split because \x80 followed by 9 would be read as one longer
    // escape.
    const Case cases[] = {
        {"", {Result::listing_too_short}},
        {"INFO: No tasks are running which match the specified criteria.",
         {Result::listing_too_short}},
        {"quillmar_bin.exe 4242", {Result::listing_too_short}},  // no line feed: one segment
        {"INFO: No tasks are running which match the specified criteria.\r\n",
         {Result::not_listed}},
        {"quillmar_bin.exe 4242\n", {Result::not_listed}},  // the first segment is not looked at
        {header +
             "quillmar_bin.exe              4242 Console                    1     10,000 K\r\n",
         {Result::found, 4242}},
        {header + "quillmar_bin.exe +4242 Console", {Result::found, 4242}},
        {header + "quillmar_bin.exe 0042 Console", {Result::found, 42}},
        {header + "quillmar_bin.exe 4294967295", {Result::found, 4294967295u}},
        {header + "quillmar_bin.exe 4294967296 Console", {Result::unreadable_pid}},
        {header + "quillmar_bin.exe 12a Console", {Result::unreadable_pid}},
        {header + "quillmar_bin.exe -1 Console", {Result::unreadable_pid}},
        {header + "quillmar_bin.exe + Console", {Result::unreadable_pid}},
        {header + "quillmar_bin.exe\r\n", {Result::unreadable_pid}},
        {header + "quillmar_bin.exe.bak           77 Console", {Result::found, 77}},
        {header + "QUILLMAR_BIN.EXE               77 Console\r\n", {Result::not_listed}},
        {header + "quillmar_bin.exe 12a\r\nquillmar_bin.exe 7\r\n", {Result::unreadable_pid}},
        {header + "other.exe 5\r\nquillmar_bin.exe 7\r\nquillmar_bin.exe 3\r\n",
         {Result::found, 7}},
        {header + "quillmar_bin.exe\xE3\x80\x80"
                  "9\xC2\xA0x",
         {Result::found, 9}},
    };
    for (const Case& c : cases) {
        const auto lookup = first_engine_in_tasklist(ran(c.output));
        EXPECT_TRUE(lookup.has_value()) << c.output;
        if (!lookup) continue;
        EXPECT_EQ(*lookup, c.expected) << c.output;
    }
}

TEST(Tasklist, FailuresCarryTheirWording) {
    EXPECT_EQ(first_engine_in_tasklist(not_found).error(),
              "failed to execute tasklist: No such file or directory");
    // Unlike wmic's reader, this one refuses invalid UTF-8. "Image\r\n" takes 7 bytes and the name
    // with its blank 17, so the lead byte C3, which 28 cannot continue, sits at offset 24.
    EXPECT_EQ(first_engine_in_tasklist(ran("Image\r\nquillmar_bin.exe \xC3\x28")).error(),
              "invalid UTF-8: invalid byte sequence at offset 24");
}

TEST(Taskkill, CommandAndOutcome) {
    const ToolCommand command = taskkill_command(42);
    EXPECT_EQ(command.program, "taskkill");
    EXPECT_EQ(command.arguments, (std::vector<std::string>{"/PID", "42", "/F"}));

    EXPECT_TRUE(taskkill_outcome(ran("SUCCESS: ...\r\n")).has_value());
    // An exit status other than 0 is a failure even though the tool ran; the message carries the
    // number because the output here is empty.
    EXPECT_EQ(taskkill_outcome(ran("", 128)).error(), "taskkill ended with exit status 128");
    EXPECT_EQ(taskkill_outcome(not_found).error(), "No such file or directory");
}

// A word is quoted when it is empty or holds a blank or a double quote. Backslashes are doubled
// only where a double quote follows, be it one in the word or the closing one.
TEST(WindowsCommandLine, QuotesWhatTheRunTimeWouldSplit) {
    struct Case {
        std::vector<std::string> words;
        std::string line;
    };
    // In the last case x\"y has one backslash before the quote: it is doubled and a third escapes
    // the quote. The folder ending in a backslash gets that one doubled, or it would escape the
    // closing quote; the one after C: stays single.
    const Case cases[] = {
        {{"taskkill", "/PID", "42", "/F"}, "taskkill /PID 42 /F"},
        {{"wmic", "name='quillmar_bin.exe'"}, "wmic name='quillmar_bin.exe'"},
        {{"a", ""}, "a \"\""},
        {{"a", "say \"hi\""}, "a \"say \\\"hi\\\"\""},
        {{"a", "C:\\dir with space\\"}, "a \"C:\\dir with space\\\\\""},
        {{"a", "C:\\plain\\path"}, "a C:\\plain\\path"},
        {{"a", "x\\\"y"}, "a \"x\\\\\\\"y\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::windows_command_line(c.words), c.line);
}

}  // namespace
}  // namespace quillmar::engine_control
