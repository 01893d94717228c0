// SPDX-License-Identifier: Apache-2.0
#pragma once

// A few threads for slow work (password hashes), so the network threads keep
// answering. The queue is bounded: work beyond it is turned away at once
// rather than piling up. Waiting work is taken from its peers in turn, so a
// peer's flood delays another peer's job by at most one job per worker.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmar::reference_engine {

class WorkerPool {
public:
    // Starts `threads` workers (at least one); at most `queue_limit` jobs
    // wait while every worker is busy.
    WorkerPool(std::size_t threads, std::size_t queue_limit);
    // Lets the running jobs end; the waiting ones are dropped unrun.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `job` of the peer `key`; false, leaving it unrun, when the
    // queue is full, unless the job is `reserved` (the engine's own user's,
    // whose number the caller bounds).
    bool try_post(const std::string& key, std::function<void()> job, bool reserved = false);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, std::deque<std::function<void()>>> m_waiting;  // by peer key
    std::deque<std::string> m_turns;  // the keys with waiting jobs, the next to be served first
    std::size_t m_queued = 0;
    const std::size_t m_queue_limit;
    std::size_t m_busy = 0;  // workers running a job
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace quillmar::reference_engine
