// SPDX-License-Identifier: Apache-2.0
#pragma once

// A FIFO for code that must refuse one instead of waiting for a writer. Code
// that waits all the same does not hang its test: once `bound` has passed,
// the FIFO is opened for writing and closed again until destruction, which
// lets a waiting open go on and its reads end.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

namespace quillmar::testing {

class WaitingFifo {
public:
    explicit WaitingFifo(std::filesystem::path path,
                         std::chrono::milliseconds bound = std::chrono::seconds(5));
    ~WaitingFifo();
    WaitingFifo(const WaitingFifo&) = delete;
    WaitingFifo& operator=(const WaitingFifo&) = delete;

    // Whether a reader had to be let go: something waited on the FIFO.
    bool waited_on() const;

private:
    void release_waiting_readers(std::chrono::milliseconds bound);

    std::filesystem::path m_path;
    mutable std::mutex m_mutex;
    std::condition_variable m_stop_requested;
    bool m_stop = false;
    bool m_waited_on = false;
    std::thread m_guard;
};

}  // namespace quillmar::testing
