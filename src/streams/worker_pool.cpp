/*
 * Threads take jobs from one queue under the mutex and run them outside it, so a long job holds up
 * neither Submit nor the other threads.
 */
#include "streams/worker_pool.h"

WorkerPool::WorkerPool(unsigned count) {
    try {
        for (unsigned i = 0; i < (count == 0 ? 1 : count); ++i) threads.emplace_back([this] { Run(); });
    } catch (...) {
        // A constructor that throws gets no destructor call, and destroying a joinable std::thread
        // ends the process, so the started threads are joined here.
        Stop();
        throw;
    }
}

WorkerPool::~WorkerPool() { Stop(); }

void WorkerPool::Stop() noexcept {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so that a thread between testing the condition and going to sleep
        // cannot miss the wake-up.
        stopping = true;
    }
    ready.notify_all();
    for (std::thread& thread : threads) thread.join();
    threads.clear();
}

void WorkerPool::Run() {
    for (;;) {
        std::packaged_task<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            ready.wait(lock, [this] { return stopping || !queue.empty(); });
            if (queue.empty()) return;  // stopping, and nothing left to run
            job = std::move(queue.front());
            queue.pop_front();
        }
        job();  // an exception is stored in the task's future
    }
}
