// SPDX-License-Identifier: Apache-2.0
#pragma once

// A fuzz input read as a sequence of small values, for targets that build
// structured data from it. Running out of bytes gives empty texts and zeros.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : m_rest(reinterpret_cast<const char*>(data), size) {}

    std::size_t remaining_bytes() const { return m_rest.size(); }

    // A number from 0 to `most`, from one byte.
    std::size_t take_number(std::size_t most) {
        if (m_rest.empty()) return 0;
        const auto byte = static_cast<unsigned char>(m_rest.front());
        m_rest.remove_prefix(1);
        return byte % (most + 1);
    }

    // A text of at most `most` bytes: a length byte, then that many bytes.
    std::string take_text(std::size_t most) {
        const std::size_t wanted = take_number(most);  // before the size: it takes a byte
        const std::size_t length = std::min(wanted, m_rest.size());
        std::string text(m_rest.substr(0, length));
        m_rest.remove_prefix(length);
        return text;
    }

private:
    std::string_view m_rest;
};
