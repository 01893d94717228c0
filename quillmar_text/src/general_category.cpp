// SPDX-License-Identifier: Apache-2.0
#include "text/general_category.hpp"

#include <algorithm>
#include <iterator>

namespace quillmar::text {

namespace {

struct CategoryRun {
    char32_t first;
    GeneralCategory category;
};

#include "general_category_table.inc"

}  // namespace

GeneralCategory general_category(char32_t c) {
    if (c > 0x10FFFF) return GeneralCategory::Cn;
    // The run that starts at or last before `c`; the first run starts at 0.
    const auto after =
        std::upper_bound(std::begin(k_runs), std::end(k_runs), c,
                         [](char32_t value, const CategoryRun& run) { return value < run.first; });
    return std::prev(after)->category;
}

std::string_view unicode_version() { return k_unicode_version; }

}  // namespace quillmar::text
