// SPDX-License-Identifier: Apache-2.0
#include "waiting_fifo.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace quillmar::testing {

// Pairs a FIFO with a guard thread that frees blocked readers. The thread sleeps on a condition
// variable, so the destructor can end it without waiting out the bound; one mutex guards both the
// stop flag and the record of a reader. The FIFO itself stays in its folder afterwards.
WaitingFifo::WaitingFifo(std::filesystem::path path, std::chrono::milliseconds bound)
    : m_path(std::move(path)) {
    if (::mkfifo(m_path.c_str(), 0600) != 0) {
        throw std::runtime_error("cannot make the FIFO " + m_path.string());
    }
    m_guard = std::thread([this, bound] { release_waiting_readers(bound); });
}

WaitingFifo::~WaitingFifo() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_stop_requested.notify_all();
    m_guard.join();
}

bool WaitingFifo::waited_on() const {
    const std::lock_guard lock(m_mutex);
    return m_waited_on;
}

void WaitingFifo::release_waiting_readers(std::chrono::milliseconds bound) {
    std::unique_lock lock(m_mutex);
    // The first wait lasts the whole bound, later ones 10 ms, so a reader that opens the FIFO
    // again is soon let go too.
    std::chrono::milliseconds pause = bound;
    while (!m_stop_requested.wait_for(lock, pause, [this] { return m_stop; })) {
        // Without a reader this open fails at once (ENXIO) and waits for nothing.
        const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            // The open succeeds only while something has the read end open, which makes success
            // the proof of a reader.
            m_waited_on = true;
            ::close(fd);
        }
        pause = std::chrono::milliseconds(10);
    }
}

}  // namespace quillmar::testing
