// SPDX-License-Identifier: Apache-2.0
#pragma once

// A check for texts whose parts must come in a given order, with anything
// between them (test executables only: it reports through GoogleTest).

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmar::testing {

// Each fragment must appear after the one before it.
inline void expect_in_order(const std::string& text, const std::vector<std::string>& fragments) {
    std::size_t from = 0;
    for (const std::string& fragment : fragments) {
        const std::size_t at = text.find(fragment, from);
        ASSERT_NE(at, std::string::npos) << "missing, or out of order: " << fragment << "\nin:\n"
                                         << text;
        from = at + fragment.size();
    }
}

}  // namespace quillmar::testing
