// SPDX-License-Identifier: Apache-2.0
// Text from outside reaches a terminal with its control characters made
// visible, and a pipe or file unchanged; the engine's answers are the
// largest such text.

#include <gtest/gtest.h>

#include <sstream>

#include "net/print_response.hpp"
#include "net/response.hpp"
#include "term/output.hpp"
#include "term/visible_controls.hpp"

namespace quillmar {
namespace {

const std::pair<std::string, std::string> k_texts_and_shown[] = {
    {"plain text, caf\xC3\xA9 \xF0\x9F\x98\x80", "plain text, caf\xC3\xA9 \xF0\x9F\x98\x80"},
    {"\x1b]0;owned\x07\x1b[2J\x1b[31mred", "\\u{1b}]0;owned\\u{7}\\u{1b}[2J\\u{1b}[31mred"},
    {"one\ntwo\r\tthree", "one\ntwo\\u{d}\\u{9}three"},
    {std::string("nul\0del\x7f", 8), "nul\\u{0}del\\u{7f}"},
    {"c1 \xC2\x9B"
     "6n \xC2\x85 \xC2\xA0 \xC2\x9F\xC2\x80",
     "c1 \\u{9b}6n \\u{85} \xC2\xA0 \\u{9f}\\u{80}"},
    {"\xC2 lone", "\xEF\xBF\xBD lone"},
    // A sequence cut short ends where the next one starts.
    {"\xE0\xC2\x9B \xF0\x9F\x98\x1b", "\xEF\xBF\xBD\\u{9b} \xEF\xBF\xBD\\u{1b}"},
    {"\xF0\x9F\x98", "\xEF\xBF\xBD"},
    {"\x80\xBF\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
};

TEST(VisibleControls, EveryControlCharacterButTheLineFeedIsBraced) {
    for (const auto& [text, shown] : k_texts_and_shown) {
        EXPECT_EQ(term::visible_controls(text), shown) << text;
    }
}

// The text written in pieces, through the buffer as a long answer is.
std::string streamed(const std::vector<std::string_view>& pieces) {
    std::ostringstream target;
    {
        term::VisibleControlsBuffer buffer(target);
        std::ostream stream(&buffer);
        for (const std::string_view piece : pieces)
            stream.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
    return target.str();
}

TEST(VisibleControls, PiecesShowAsTheWholeTextDoes) {
    for (const auto& [text, shown] : k_texts_and_shown) {
        const std::string_view whole = text;
        for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
            EXPECT_EQ(streamed({whole.substr(0, cut), whole.substr(cut)}), shown)
                << text << " cut at " << cut;
        }
        std::vector<std::string_view> bytes;
        for (std::size_t i = 0; i < whole.size(); ++i)
            bytes.push_back(whole.substr(i, 1));
        EXPECT_EQ(streamed(bytes), shown) << text << " byte by byte";
    }
}

// What print_response writes on standard error, standard error a terminal
// or not.
std::string printed(const std::string& answer, bool terminal) {
    std::ostringstream out, err;
    term::Output output(out, err, false, {.out = false, .err = terminal});
    net::print_response(net::interpret_answer(answer), output);
    EXPECT_EQ(out.str(), "");
    return err.str();
}

TEST(VisibleControls, OnlyTheEngineTextsOfATerminalAreChanged) {
    struct Case {
        std::string answer;
        std::string piped;
        std::string on_terminal;
    };
    const Case cases[] = {
        {R"({"status":false,"error":"\u001b]0;owned\u0007\u001b[2Jgone"})",
         "Status: false\n\x1b]0;owned\x07\x1b[2Jgone\n",
         "Status: false\n\\u{1b}]0;owned\\u{7}\\u{1b}[2Jgone\n"},
        // The pretty form escapes C0 characters itself, and shows \n as a
        // line feed; C1 characters, escaped in the answer or not, and DEL
        // are written as they are.
        {R"({"status":true,"payload":"\u001b[2J"})", "Status: true\n\"\\u001b[2J\"\n",
         "Status: true\n\"\\u001b[2J\"\n"},
        {R"({"status":true,"payload":{"\u009b1m":"a\nb\u009b31m"}})",
         "Status: true\n{\n  \"\xC2\x9B"
         "1m\": \"a\nb\xC2\x9B"
         "31m\"\n}\n",
         "Status: true\n{\n  \"\\u{9b}1m\": \"a\nb\\u{9b}31m\"\n}\n"},
        {"{\"status\":true,\"payload\":[\"\xC2\x85\x7f\"]}",
         "Status: true\n[\n  \"\xC2\x85\x7f\"\n]\n", "Status: true\n[\n  \"\\u{85}\\u{7f}\"\n]\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printed(c.answer, false), c.piped) << c.answer;
        EXPECT_EQ(printed(c.answer, true), c.on_terminal) << c.answer;
    }
}

// The payload is written in pieces of 64 KiB: a C1 character split between
// two of them is still shown braced, and nothing else changes.
TEST(VisibleControls, APayloadsControlCharacterAcrossPiecesIsBraced) {
    constexpr std::size_t k_piece = 64 * 1024;
    for (std::size_t at = k_piece - 4; at <= k_piece + 1; ++at) {
        std::string text(k_piece * 2, 'x');
        text.replace(at, 2, "\xC2\x9B");
        std::string shown = text;
        shown.replace(at, 2, "\\u{9b}");
        const std::string answer = R"({"status":true,"payload":")" + text + "\"}";
        EXPECT_EQ(printed(answer, true), "Status: true\n\"" + shown + "\"\n") << at;
        EXPECT_EQ(printed(answer, false), "Status: true\n\"" + text + "\"\n") << at;
    }
}

}  // namespace
}  // namespace quillmar
