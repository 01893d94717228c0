// SPDX-License-Identifier: Apache-2.0
#include "paged_buffer.hpp"

namespace quillmar::term {

// Sends a text straight on or through a pager, once its height is known. Writes collect in m_held
// until start_pager picks another destination, and nothing returns to held after that. The
// destructor settles the rest: text still held fitted and is written out, while a pager that was
// started is finished even if it stopped taking text.
PagedBuffer::~PagedBuffer() {
    if (m_destination == Destination::held) {
        m_direct.write(m_held.data(), static_cast<std::streamsize>(m_held.size()));
    } else if (m_destination != Destination::direct) {
        m_pager.finish();
    }
}

std::streamsize PagedBuffer::xsputn(const char* bytes, std::streamsize count) {
    const std::string_view text(bytes, static_cast<std::size_t>(count));
    switch (m_destination) {
        case Destination::held:
            m_held.append(text);
            m_shown.add(text);
            // The last row is the next prompt's: a text that needs it too
            // would push its own first line off the screen.
            if (m_shown.rows() >= m_window_rows) start_pager();
            break;
        case Destination::direct: m_direct.write(bytes, count); break;
        case Destination::pager:
            // A pager that refuses text gets no more; later writes are discarded but still
            // reported as complete, so the writing stream does not fail.
            if (!m_pager.write(text)) m_destination = Destination::dropped;
            break;
        case Destination::dropped: break;
    }
    return count;
}

PagedBuffer::int_type PagedBuffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    // No put area is set, so single characters arrive here and are counted like longer writes.
    xsputn(&byte, 1);
    return c;
}

void PagedBuffer::start_pager() {
    if (m_pager.start()) {
        m_destination = m_pager.write(m_held) ? Destination::pager : Destination::dropped;
    } else {
        m_destination = Destination::direct;
        m_direct.write(m_held.data(), static_cast<std::streamsize>(m_held.size()));
    }
    // Swapping with a temporary gives the memory back, which clear() need not do.
    std::string().swap(m_held);
}

}  // namespace quillmar::term
