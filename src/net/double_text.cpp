// SPDX-License-Identifier: Apache-2.0
#include "net/double_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quillmar::net {

namespace {

// Where the layout turns from plain digits to an exponent: a decimal point
// after more than 15 digits, or more than 4 zeros after it.
constexpr int k_plain_point_max = 15;
constexpr int k_plain_point_min = -4;

}  // namespace

std::string_view double_text(double value, std::array<char, k_double_text_size>& buffer) {
    char* out = buffer.data();
    if (std::signbit(value)) {
        *out++ = '-';
        value = -value;
    }
    if (value == 0.0) {
        constexpr std::string_view k_zero = "0.0";
        out = std::copy(k_zero.begin(), k_zero.end(), out);
        return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
    }
    // "d.ddde±x": the shortest digits that read back, with their exponent.
    std::array<char, k_double_text_size> scientific{};
    const auto written = std::to_chars(scientific.data(), scientific.data() + scientific.size(),
                                       value, std::chars_format::scientific);
    const std::string_view form(scientific.data(),
                                static_cast<std::size_t>(written.ptr - scientific.data()));
    const std::size_t e = form.find('e');
    std::array<char, 20> digits{};
    int count = 0;
    for (const char c : form.substr(0, e)) {
        if (c != '.') digits[static_cast<std::size_t>(count++)] = c;
    }
    int exponent = 0;
    std::from_chars(form.data() + e + 1 + (form[e + 1] == '+' ? 1 : 0), form.data() + form.size(),
                    exponent);
    // The decimal point stands after `point` digits.
    const int point = exponent + 1;
    const auto put = [&](const char* from, int size) {
        std::memcpy(out, from, static_cast<std::size_t>(size));
        out += size;
    };
    const auto zeros = [&](int size) {
        std::memset(out, '0', static_cast<std::size_t>(size));
        out += size;
    };
    if (count <= point && point <= k_plain_point_max) {
        put(digits.data(), count);  // 100.0
        zeros(point - count);
        put(".0", 2);
    } else if (0 < point && point <= k_plain_point_max) {
        put(digits.data(), point);  // 12.5
        *out++ = '.';
        put(digits.data() + point, count - point);
    } else if (k_plain_point_min < point && point <= 0) {
        put("0.", 2);  // 0.0001
        zeros(-point);
        put(digits.data(), count);
    } else {
        *out++ = digits[0];  // 1.5e+300, 1e-05
        if (count > 1) {
            *out++ = '.';
            put(digits.data() + 1, count - 1);
        }
        *out++ = 'e';
        *out++ = exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10) *out++ = '0';  // at least two digits, as printf's %g
        out = std::to_chars(out, buffer.data() + buffer.size(), magnitude).ptr;
    }
    return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
}

}  // namespace quillmar::net
