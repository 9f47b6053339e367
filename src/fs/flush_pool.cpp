#include "fs/flush_pool.h"

#include <algorithm>
#include <chrono>

#include "fs/file_errors.h"
#include "fs/file_item.h"

namespace {

uint8_t FoldAscii(uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c + 32) : c; }

bool SameName(const FileLocation& a, const FileLocation& b) {
    const ConstByteRange x = a.Range();
    const ConstByteRange y = b.Range();
    return x.Length() == y.Length() &&
           std::equal(x.begin, x.end, y.begin, [](uint8_t p, uint8_t q) { return FoldAscii(p) == FoldAscii(q); });
}

bool IsReady(const std::future<void>& done) {
    return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

Time CurrentTime() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

FlushPool::FlushPool(unsigned threads, size_t window, FinishStep step)
    : window(WindowFor(window)), step(step) {
    if (threads != 0) pool = std::make_unique<WorkerPool>(threads);
}

FlushPool::~FlushPool() {
    for (Pending& pending : inFlight) pending.done.wait();
}

size_t FlushPool::WindowFor(size_t wanted) {
    // The rest of the limit stays for the archive, the folders and the standard handles.
    const size_t allowed = GetOpenFileLimit() / 4;
    return std::max<size_t>(std::min(wanted, allowed), 1);
}

void FlushPool::FinishFile(WindowsPlatform::FileWritingPath& file, std::optional<Time> time) {
    if (time) {
        try {
            SetLastWriteTime(file, *time);
        } catch (...) {
            // A time that cannot be set leaves the file with the time of its writing.
        }
    }
    try {
        file.Flush();
    } catch (...) {
        // The stored time would make a file whose data may be lost look complete.
        if (time) {
            try {
                SetLastWriteTime(file, CurrentTime());
            } catch (...) {
            }
        }
        throw;
    }
    file.Close();
}

std::unique_ptr<WindowsPlatform::FileWritingPath> FlushPool::Open(const FileLocation& location,
                                                                  HANDLE folder) {
    RaiseKnownFailure();
    CollectFinished();
    const auto last = std::find_if(inFlight.rbegin(), inFlight.rend(),
                                   [&](const Pending& pending) { return SameName(pending.location, location); });
    for (auto count = inFlight.rend() - last; count > 0; --count) CollectOldest();
    RaiseKnownFailure();
    auto file = std::make_unique<WindowsPlatform::FileWritingPath>();
    try {
        file->OpenForWritingInside(folder, location);
        return file;
    } catch (const FileIOError& error) {
        if (inFlight.empty() ||
            (error.Code() != ERROR_SHARING_VIOLATION && error.Code() != ERROR_TOO_MANY_OPEN_FILES)) {
            throw;
        }
    }
    WaitAll();
    file->OpenForWritingInside(folder, location);
    return file;
}

void FlushPool::Finish(std::unique_ptr<WindowsPlatform::FileWritingPath> file, std::optional<Time> time) {
    if (!pool) {
        try {
            step(*file, time);
        } catch (...) {
            if (!firstFailure) firstFailure = std::current_exception();
        }
        RaiseKnownFailure();
        return;
    }
    while (inFlight.size() >= window) CollectOldest();
    WindowsPlatform::FileWritingPath* job = file.get();
    Pending pending{std::move(file), job->Location(), {}};
    const FinishStep finish = step;
    std::atomic<bool>* failed = &anyFailed;
    pending.done = pool->Submit([job, time, finish, failed] {
        try {
            finish(*job, time);
        } catch (...) {
            failed->store(true);
            throw;
        }
    });
    inFlight.push_back(std::move(pending));
    RaiseKnownFailure();
}

void FlushPool::WaitAll() {
    while (!inFlight.empty()) CollectOldest();
    if (firstFailure) std::rethrow_exception(firstFailure);
}

void FlushPool::RaiseKnownFailure() {
    if (firstFailure || anyFailed.load()) WaitAll();
}

void FlushPool::CollectFinished() {
    while (!inFlight.empty() && IsReady(inFlight.front().done)) CollectOldest();
}

void FlushPool::CollectOldest() {
    Pending oldest = std::move(inFlight.front());
    inFlight.pop_front();
    try {
        oldest.done.get();
    } catch (...) {
        if (!firstFailure) firstFailure = std::current_exception();
    }
}
