// WorkerPool: up to a fixed number of threads that run submitted tasks in submission order, each
// task's outcome (its exception included) handed back through a future. A thread is started
// when a task finds none idle, so a pool that gets little work costs little. A thread the system
// refuses to start is no failure: the pool keeps the threads it has, and with none at all runs
// each task on the calling thread, inside Submit. Callers bound the work in flight themselves by
// waiting on the oldest future before submitting more.
#pragma once

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    // Allows up to `threads` threads (at least one); none is started yet.
    explicit WorkerPool(unsigned threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    // Runs every task still queued, then joins the threads.
    ~WorkerPool();

    // Queues the task; the future becomes ready when it has run, and get() raises what it raised.
    // When no thread runs and none can be started, runs the task before returning.
    template <class Task>
    std::future<void> Submit(Task task) {
        std::packaged_task<void()> job(std::move(task));
        std::future<void> done = job.get_future();
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (idle <= queue.size() && threads.size() < limit) Grow();
            if (threads.empty()) {
                lock.unlock();
                job();  // an exception is stored in the future, as on a worker
                return done;
            }
            queue.push_back(std::move(job));
        }
        ready.notify_one();
        return done;
    }

    // Whether the pool has a thread, so that tasks submitted from now on run on one, not inside
    // Submit.
    bool RunsTasksAside();

private:
    // Starts one more thread; when the system refuses, no more are tried.
    void Grow();
    void Run();

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::packaged_task<void()>> queue;
    size_t idle = 0;  // threads waiting for a task
    bool stopping = false;
    size_t limit;
    std::vector<std::thread> threads;
};
