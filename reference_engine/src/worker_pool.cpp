// SPDX-License-Identifier: Apache-2.0
#include "reference_engine/worker_pool.hpp"

#include <algorithm>

namespace quillmar::reference_engine {

// At least one thread is started, even when 0 is asked for; otherwise accepted jobs would never
// run.
WorkerPool::WorkerPool(std::size_t threads, std::size_t queue_limit) : m_queue_limit(queue_limit) {
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
        m_threads.emplace_back([this] { work(); });
    }
}

WorkerPool::~WorkerPool() {
    // Declared outside the locked block so that jobs which never ran are destroyed after the lock
    // is released and the threads are joined. Jobs already running are waited for.
    std::map<std::string, std::deque<std::function<void()>>> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_waiting);
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

bool WorkerPool::try_post(const std::string& key, std::function<void()> job, bool reserved) {
    {
        const std::lock_guard lock(m_mutex);
        const std::size_t idle = m_threads.size() - m_busy;
        // Idle threads add room: with 4 threads, 1 busy and a limit of 10, an unreserved job is
        // refused once 13 are queued. Reserved jobs skip this test but still count in m_queued.
        if (m_stopping || (!reserved && m_queued >= m_queue_limit + idle)) return false;
        auto& waiting = m_waiting[key];
        // A key stands in m_turns once, exactly while it has waiting jobs. If A posts two jobs and
        // then B one, they are taken as A, B, A.
        if (waiting.empty()) m_turns.push_back(key);
        waiting.push_back(std::move(job));
        ++m_queued;
    }
    m_wake.notify_one();
    return true;
}

void WorkerPool::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || m_queued != 0; });
        // Must come before the queue is touched: the destructor empties m_waiting but leaves
        // m_turns and m_queued as they were.
        if (m_stopping) return;
        const std::string key = std::move(m_turns.front());
        m_turns.pop_front();
        const auto waiting = m_waiting.find(key);
        std::function<void()> job = std::move(waiting->second.front());
        waiting->second.pop_front();
        --m_queued;
        // The key goes to the back of the line, behind every other peer's.
        if (waiting->second.empty()) {
            m_waiting.erase(waiting);
        } else {
            m_turns.push_back(key);
        }
        ++m_busy;
        // Running the job unlocked lets other threads take work and lets the job itself call
        // try_post, which locks the same mutex.
        lock.unlock();
        job();
        job = nullptr;  // what it holds is let go outside the lock
        lock.lock();
        --m_busy;
    }
}

}  // namespace quillmar::reference_engine
