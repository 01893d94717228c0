// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>

#include "term/shown_rows.hpp"

namespace quillmar::term {
namespace {

TEST(ShownRows, CountsTheRowsATerminalTenColumnsWideFills) {
    const std::string ten(10, 'x');
    const std::string e_acute = "\xC3\xA9";
    std::string ten_accented;
    for (int i = 0; i < 10; ++i)
        ten_accented += e_acute;
    const struct {
        std::string text;
        std::size_t rows;
    } cases[] = {
        {"", 0},
        {"a", 1},
        {"a\n", 1},
        {"a\nb", 2},
        {"\n\n\n", 3},
        {ten + "\n", 1},  // exactly as wide as the window
        {ten + "x\n", 2},
        {ten + ten, 2},
        {ten + ten + "x", 3},
        {ten + "\n" + ten + "\n", 2},
        {ten_accented + "\n", 1},  // characters, not bytes
        {ten_accented + e_acute, 2},
        {"\x1b[1m" + ten + "\x1b[0m\n", 1},  // styles take no room
        {"\x1b[38;5;11m" + ten + "\x1b[0m\x1b[31m\x1b[1m" + ten + "\x1b[0m\n", 2},
        {"ok: \x1b[32m\x1b[1mtrue\x1b[0m\n\x1b[1m{}\x1b[0m\n", 2},
    };
    for (const auto& c : cases) {
        ShownRows whole(10);
        whole.add(c.text);
        EXPECT_EQ(whole.rows(), c.rows) << c.text;
        // Written a byte at a time, sequences and characters split.
        ShownRows pieces(10);
        for (const char byte : c.text)
            pieces.add(std::string_view(&byte, 1));
        EXPECT_EQ(pieces.rows(), c.rows) << c.text;
    }
}

}  // namespace
}  // namespace quillmar::term
