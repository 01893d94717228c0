// SPDX-License-Identifier: Apache-2.0
#include "net/json_tape.hpp"

namespace quillmar::net {

namespace {

// Each token is one header byte: the kind, the escape flag and a short gap
// (the separators and blanks before the token); a longer gap and the length
// of every token but a bracket follow as base-128 numbers.
constexpr unsigned k_kind_bits = 4;
constexpr std::uint8_t k_kind_mask = (1U << k_kind_bits) - 1;
constexpr std::uint8_t k_escaped_bit = 1U << k_kind_bits;
constexpr unsigned k_gap_shift = k_kind_bits + 1;
constexpr std::size_t k_long_gap = 7;  // the gap is a number after the header

}  // namespace

void JsonTape::append(const Token& token) {
    const std::size_t gap = token.start - m_last_end;
    auto header = static_cast<std::uint8_t>(static_cast<unsigned>(token.kind) |
                                            (token.escaped ? k_escaped_bit : 0U));
    header |= static_cast<std::uint8_t>((gap < k_long_gap ? gap : k_long_gap) << k_gap_shift);
    m_bytes.push_back(header);
    if (gap >= k_long_gap) append_number(gap);
    if (!is_bracket(token.kind)) append_number(token.end - token.start);
    m_last_end = token.end;
}

void JsonTape::append_number(std::size_t value) {
    while (value >= 0x80) {
        m_bytes.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    m_bytes.push_back(static_cast<std::uint8_t>(value));
}

std::size_t JsonTape::Reader::number() {
    std::size_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
        const std::uint8_t byte = (*m_bytes)[m_place.byte++];
        value |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return value;
    }
}

Token JsonTape::Reader::next() {
    const std::uint8_t header = (*m_bytes)[m_place.byte++];
    Token token;
    token.kind = static_cast<TokenKind>(header & k_kind_mask);
    token.escaped = (header & k_escaped_bit) != 0;
    std::size_t gap = header >> k_gap_shift;
    if (gap == k_long_gap) gap = number();
    token.start = m_place.text + gap;
    token.end = token.start + (is_bracket(token.kind) ? 1 : number());
    m_place.text = token.end;
    return token;
}

}  // namespace quillmar::net
