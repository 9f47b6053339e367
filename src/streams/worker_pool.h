// WorkerPool: a fixed set of threads that run submitted tasks in submission order, each task's
// outcome (its exception included) handed back through a future. Callers bound the work in
// flight themselves by waiting on the oldest future before submitting more.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // Starts the threads (at least one). Raises std::system_error when one cannot be started,
    // after joining those already running.
    explicit WorkerPool(unsigned threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Runs every task still queued, then joins the threads.
    ~WorkerPool();

    // Queues the task; the future becomes ready when it has run, and get() raises what it raised.
    template <class Task>
    std::future<void> Submit(Task task) {
        std::packaged_task<void()> job(std::move(task));
        std::future<void> done = job.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(std::move(job));
        }
        ready.notify_one();
        return done;
    }

    unsigned Size() const { return static_cast<unsigned>(threads.size()); }

private:
    void Run();
    void Stop() noexcept;

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::packaged_task<void()>> queue;
    bool stopping = false;
    std::vector<std::thread> threads;
};
