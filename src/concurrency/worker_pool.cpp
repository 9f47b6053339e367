#include "concurrency/worker_pool.h"

#include <system_error>

WorkerPool::WorkerPool(unsigned count) : limit(count == 0 ? 1 : count) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    ready.notify_all();
    for (std::thread& thread : threads) thread.join();
}

void WorkerPool::Grow() {
    try {
        threads.emplace_back([this] { Run(); });
    } catch (const std::system_error&) {
        if (threads.empty()) throw;  // the threads running will take the task in turn
    }
}

void WorkerPool::Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        ++idle;
        ready.wait(lock, [this] { return stopping || !queue.empty(); });
        --idle;
        if (queue.empty()) return;  // stopping, and nothing left to run
        std::packaged_task<void()> job = std::move(queue.front());
        queue.pop_front();
        lock.unlock();
        job();  // an exception is stored in the task's future
        lock.lock();
    }
}
