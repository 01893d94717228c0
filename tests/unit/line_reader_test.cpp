// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "term/line_reader.hpp"

namespace quillmar::term {
namespace {

using Read = std::expected<std::string, LineFailure>;

// One reader serves all the reads of a row, so a row also shows what each read leaves for the
// next. The empty input is read twice because the end must be reported again. Invalid UTF-8 costs
// only its own line: `next` is still read after it.
TEST(StreamLineReader, LinesEndsAndFailuresInOrder) {
    const auto end = std::unexpected(LineFailure::end_of_input);
    const auto invalid = std::unexpected(LineFailure::invalid_utf8);
    struct Case {
        std::string input;
        std::vector<Read> reads;
    };
    const Case cases[] = {
        {"", {end, end}},
        {"one\ntwo\r\n", {"one", "two", end}},
        {"last without line feed", {"last without line feed", end}},
        {"\n\r\n  \n", {"", "", "  ", end}},
        {"a\rb\n", {"a\rb", end}},  // only the CR of a line end goes
        {"ok\n\xff\xfe\nnext\n", {"ok", invalid, "next", end}},
        {"caf\xc3\xa9 \xe2\x80\x83\n", {"caf\xc3\xa9 \xe2\x80\x83", end}},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.input);
        StreamLineReader reader(in);
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            EXPECT_EQ(reader.read_line(), c.reads[i]) << "input '" << c.input << "' read " << i;
        }
    }
}

TEST(StreamLineReader, BrokenStreamIsAReadFailure) {
    std::istringstream in("never read\n");
    // Set before the first read, so the waiting text must not come out, and the failure must
    // differ from the end_of_input of a stream merely used up.
    in.setstate(std::ios::badbit);
    StreamLineReader reader(in);
    EXPECT_EQ(reader.read_line(), std::unexpected(LineFailure::read_failed));
}

}  // namespace
}  // namespace quillmar::term
