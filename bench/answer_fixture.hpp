// SPDX-License-Identifier: Apache-2.0
#pragma once

// Shared pieces of the benchmarks: a large realistic answer line and an
// output sink that discards what it is given.

#include <cstddef>
#include <ostream>
#include <streambuf>
#include <string>

namespace quillmar::bench {

// The size of the large answer the benchmarks use: 10 MB.
inline constexpr std::size_t k_large_answer_bytes = 10 * 1000 * 1000;

// One answer line of about `bytes` bytes, line feed included: status true
// and a payload array of row objects (numbers, strings with line feeds,
// nested arrays), members written out of key order.
std::string make_large_answer(std::size_t bytes);

// An ostream that accepts everything and keeps nothing.
class NullStream : public std::ostream {
public:
    NullStream() : std::ostream(&m_buffer) {}

private:
    struct Discard : std::streambuf {
        int overflow(int c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    Discard m_buffer;
};

}  // namespace quillmar::bench
