#include "fs/flush_pool.h"

#include <algorithm>

#include "fs/file_item.h"

namespace {

uint8_t FoldAscii(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

bool SameName(const FileLocation& a, const FileLocation& b) {
    const ConstByteRange x = a.Range();
    const ConstByteRange y = b.Range();
    return x.Length() == y.Length() &&
           std::equal(x.begin, x.end, y.begin, [](uint8_t p, uint8_t q) { return FoldAscii(p) == FoldAscii(q); });
}

}  // namespace

FlushPool::FlushPool(unsigned threads, size_t window) : window(std::max<size_t>(window, 1)) {
    if (threads != 0) pool = std::make_unique<WorkerPool>(threads);
}

FlushPool::~FlushPool() {
    for (Pending& pending : inFlight) pending.done.wait();
}

void FlushPool::Complete(WindowsPlatform::FileWritingPath& file, std::optional<Time> time) {
    if (time) {
        try {
            SetLastWriteTime(file, *time);
        } catch (...) {
            // A time that cannot be set leaves the file with the time of its writing.
        }
    }
    file.Flush();
    file.Close();
}

void FlushPool::Finish(std::unique_ptr<WindowsPlatform::FileWritingPath> file, std::optional<Time> time) {
    if (!pool) {
        Complete(*file, time);
        return;
    }
    while (inFlight.size() >= window) WaitOldest();
    WindowsPlatform::FileWritingPath* job = file.get();
    Pending pending{std::move(file), job->Location(), {}};
    pending.done = pool->Submit([job, time] { Complete(*job, time); });
    inFlight.push_back(std::move(pending));
}

void FlushPool::WaitFor(const FileLocation& location) {
    const auto last = std::find_if(inFlight.rbegin(), inFlight.rend(),
                                   [&](const Pending& pending) { return SameName(pending.location, location); });
    for (auto count = inFlight.rend() - last; count > 0; --count) WaitOldest();
}

void FlushPool::WaitAll() {
    while (!inFlight.empty()) WaitOldest();
}

void FlushPool::WaitOldest() {
    Pending oldest = std::move(inFlight.front());
    inFlight.pop_front();
    oldest.done.get();
}
