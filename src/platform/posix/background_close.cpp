#include "platform/posix/background_close.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/win32.h"

namespace PosixFiles {
namespace {

// Bounds the descriptors held, to a sixteenth of what the process may open: past it the caller
// closes its own, which also slows a caller that outruns the threads.
constexpr size_t kMaxWaiting = 256;

size_t MaxWaiting() {
    return std::min<size_t>(kMaxWaiting, GetOpenFileLimit() / 16);
}

// Two, so that one thread's wait for the device overlaps the other's work.
constexpr size_t kThreads = 2;

class Closer {
public:
    ~Closer() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wakes.notify_all();
        for (std::thread& thread : threads) thread.join();
    }

    // False when fd was not taken over.
    bool Add(int fd) {
        std::lock_guard<std::mutex> lock(mutex);
        if (stopping || waiting.size() >= maxWaiting) return false;
        if (threads.size() < kThreads && threads.size() < waiting.size() + 1) {
            try {
                threads.emplace_back([this] { Run(); });
            } catch (const std::system_error&) {
                if (threads.empty()) return false;
            }
        }
        waiting.push_back(fd);
        wakes.notify_one();
        return true;
    }

private:
    void Run() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wakes.wait(lock, [this] { return stopping || !waiting.empty(); });
            if (waiting.empty()) return;  // stopping, with nothing left
            const int fd = waiting.front();
            waiting.pop_front();
            lock.unlock();
            close(fd);
            lock.lock();
        }
    }

    const size_t maxWaiting = MaxWaiting();
    std::mutex mutex;
    std::condition_variable wakes;
    std::deque<int> waiting;
    bool stopping = false;
    std::vector<std::thread> threads;  // started as descriptors come
};

}  // namespace

void CloseInBackground(int fd) {
    static Closer closer;
    if (!closer.Add(fd)) close(fd);
}

}  // namespace PosixFiles
