#include "concurrency/worker_pool.h"

#include "concurrency/thread_start.h"

WorkerPool::WorkerPool(unsigned count) : limit(count == 0 ? 1 : count) {}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    ready.notify_all();
    for (std::thread& thread : threads) thread.join();
}

bool WorkerPool::RunsTasksAside() {
    std::lock_guard<std::mutex> lock(mutex);
    return !threads.empty();
}

void WorkerPool::Grow() {
    threads.reserve(threads.size() + 1);  // a started thread must not be lost to a failed push
    std::thread thread = TryStartThread([this] { Run(); });
    if (!thread.joinable()) {
        // The threads running, if any, take the tasks in turn; asking again would only fail again.
        limit = threads.size();
        return;
    }
    threads.push_back(std::move(thread));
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
