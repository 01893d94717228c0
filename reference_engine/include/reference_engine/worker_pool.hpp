#pragma once

// A few threads for slow work (password hashes), so the network threads keep
// answering. The queue is bounded: work beyond it is turned away at once
// rather than piling up.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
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

    // Queues `job`; false, leaving it unrun, when the queue is full.
    bool try_post(std::function<void()> job);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    const std::size_t m_queue_limit;
    std::size_t m_busy = 0;  // workers running a job
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace quillmar::reference_engine
