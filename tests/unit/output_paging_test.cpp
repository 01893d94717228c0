// SPDX-License-Identifier: Apache-2.0
// Output's paging: what fits the window is printed as ever, what is taller
// goes whole, and only, to the pager.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "term/output.hpp"
#include "term/pager.hpp"

namespace quillmar::term {
namespace {

// A pager that keeps what it is given, on a window 5 rows by 10 columns.
class RecordingPager final : public Pager {
public:
    std::optional<platform::WindowSize> window() override { return size; }
    bool start() override {
        ++starts;
        return startable;
    }
    bool write(std::string_view text) override {
        if (shown.size() >= reads) return false;
        shown += text;
        return true;
    }
    void finish() override { ++finishes; }

    std::optional<platform::WindowSize> size = platform::WindowSize{.rows = 5, .columns = 10};
    bool startable = true;
    std::size_t reads = std::string::npos;  // bytes it takes before it quits
    std::string shown;
    int starts = 0;
    int finishes = 0;
};

constexpr Terminals k_terminals{.out = true, .err = true};

std::string lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(i) + "\n";
    return text;
}

// The window's last row is left to the prompt that follows.
TEST(OutputPaging, ATextTallerThanTheWindowGoesToThePagerAloneOneThatFitsIsPrinted) {
    const struct {
        std::string text;
        bool paged;
    } cases[] = {
        {"", false},
        {lines(4), false},
        {lines(3) + "unfinished", false},
        {lines(5), true},
        {lines(3) + std::string(11, 'x') + "\n", true},  // its long line wraps
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        RecordingPager pager;
        Output output(out, err, false, k_terminals);
        output.page_with(&pager);
        output.out_paged(c.text);
        EXPECT_EQ(out.str(), c.paged ? "" : c.text) << c.text;
        EXPECT_EQ(pager.shown, c.paged ? c.text : "") << c.text;
        EXPECT_EQ(pager.starts, c.paged ? 1 : 0) << c.text;
        EXPECT_EQ(pager.finishes, pager.starts) << c.text;
    }
}

TEST(OutputPaging, OnlyWhenBothStreamsAreTerminalsAndTheWindowIsKnown) {
    const std::string tall = lines(20);
    const struct {
        Terminals terminals;
        bool window_known;
        bool paged;
    } cases[] = {
        {{.out = true, .err = true}, true, true},   {{.out = true, .err = false}, true, false},
        {{.out = false, .err = true}, true, false}, {{.out = false, .err = false}, true, false},
        {{.out = true, .err = true}, false, false},
    };
    for (const auto& c : cases) {
        std::ostringstream out, err;
        RecordingPager pager;
        if (!c.window_known) pager.size.reset();
        Output output(out, err, false, c.terminals);
        output.page_with(&pager);
        output.out_paged(tall);
        output.err_line_streamed(plain, [&](std::ostream& stream) { stream << tall; });
        EXPECT_EQ(out.str(), c.paged ? "" : tall);
        EXPECT_EQ(err.str(), c.paged ? "" : tall + "\n");
        EXPECT_EQ(pager.shown, c.paged ? tall + tall + "\n" : "");
    }
    // Nor for scripts and the messages beside JSON answers.
    std::ostringstream out, err;
    RecordingPager pager;
    Output output(out, err, false, k_terminals);
    output.page_with(&pager);
    output.on_error_stream().out_paged(tall);
    EXPECT_EQ(err.str(), tall);
    EXPECT_EQ(pager.starts, 0);
}

// A payload of many pieces, with colours and a control character: the pager
// gets the bytes the terminal would have got, and gets them while the
// payload is still being written, not once it is all held.
TEST(OutputPaging, ThePagerGetsWhatTheTerminalWouldShowAsItIsWritten) {
    const auto write_payload = [](std::ostream& stream) {
        for (int i = 0; i < 20000; ++i)
            stream << "row " << i << " \x1b[2J\n";
    };
    std::ostringstream plain_out, shown;
    Output unpaged(plain_out, shown, true, k_terminals);
    unpaged.err_line_streamed(bold, write_payload, "Status: true\n");

    std::ostringstream out, err;
    RecordingPager pager;
    Output output(out, err, true, k_terminals);
    output.page_with(&pager);
    bool paging_before_the_end = false;
    output.err_line_streamed(
        bold,
        [&](std::ostream& stream) {
            write_payload(stream);
            paging_before_the_end = pager.starts == 1 && !pager.shown.empty();
        },
        "Status: true\n");
    EXPECT_EQ(out.str() + err.str(), "");
    EXPECT_EQ(pager.shown, shown.str());
    EXPECT_NE(pager.shown.find("row 7 \\u{1b}[2J\n"), std::string::npos);
    EXPECT_TRUE(paging_before_the_end);
    EXPECT_EQ(pager.finishes, 1);
}

TEST(OutputPaging, APagerThatCannotStartOrQuitsEarlyTakesNothingFromTheTerminal) {
    const std::string tall = lines(50);
    std::ostringstream out, err;
    RecordingPager absent;
    absent.startable = false;
    Output output(out, err, false, k_terminals);
    output.page_with(&absent);
    output.out_paged(tall);
    EXPECT_EQ(out.str(), tall);
    EXPECT_EQ(absent.finishes, 0);

    std::ostringstream quit_out, quit_err;
    RecordingPager quitting;
    quitting.reads = 3;
    Output quit(quit_out, quit_err, false, k_terminals);
    quit.page_with(&quitting);
    quit.out_paged(tall);
    quit.out_paged(tall);  // the next text is offered again
    EXPECT_EQ(quit_out.str() + quit_err.str(), "");
    EXPECT_EQ(quitting.starts, 2);
    EXPECT_EQ(quitting.finishes, 2);
}

}  // namespace
}  // namespace quillmar::term
