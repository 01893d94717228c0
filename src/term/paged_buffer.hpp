// SPDX-License-Identifier: Apache-2.0
#pragma once

// The stream buffer behind a paged text (private to the term layer; Output
// is its one user).

#include <ostream>
#include <streambuf>
#include <string>

#include "term/pager.hpp"
#include "term/shown_rows.hpp"

namespace quillmar::term {

// Holds what is written to it while it fits `window` with a row to spare
// for the prompt that follows it; the first write that makes it taller
// starts the pager, which gets what was held and everything after. A text
// that fits, or that no pager can be started for, goes to `direct` (a text
// that fits in one piece, when it is destroyed). So a text is counted only
// until it is known to be tall, and never held whole. Destroying the buffer
// waits for the pager.
class PagedBuffer final : public std::streambuf {
public:
    PagedBuffer(std::ostream& direct, Pager& pager, platform::WindowSize window)
        : m_direct(direct), m_pager(pager), m_window_rows(window.rows), m_shown(window.columns) {}
    ~PagedBuffer() override;
    PagedBuffer(const PagedBuffer&) = delete;
    PagedBuffer& operator=(const PagedBuffer&) = delete;

protected:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int_type overflow(int_type c) override;

private:
    enum class Destination { held, direct, pager, dropped };

    void start_pager();

    std::ostream& m_direct;
    Pager& m_pager;
    std::size_t m_window_rows;
    ShownRows m_shown;
    std::string m_held;
    Destination m_destination = Destination::held;
};

}  // namespace quillmar::term
