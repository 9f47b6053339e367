#include "fs/flush_pool.h"

#include <algorithm>
#include <chrono>

#include "fs/file_errors.h"
#include "fs/file_identity.h"
#include "fs/file_item.h"

namespace {

// A volume flush waits for every byte of its window: more would delay the news of a failure.
constexpr uint64_t kWindowBytes = uint64_t{32} << 20;
// The memory the files in flight may hold, whatever the names (MemoryOf each).
constexpr size_t kMemoryInFlight = size_t{4} << 20;

// A file's location, with room for what its bookkeeping holds beside it.
size_t MemoryOf(const FileLocation& location) {
    return 2 * location.Range().Length() + 256;
}

Time CurrentTime() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A time that cannot be set leaves the file with the time of its writing.
void TrySetTime(const WindowsPlatform::FileWritingPath& file, Time time) {
    try {
        SetLastWriteTime(file, time);
    } catch (...) {
    }
}

}  // namespace

FlushPool::FlushPool(unsigned threads, size_t window, FlushStep flushFile, FlushStep flushVolume)
    : window(WindowFor(window)), flushFile(flushFile), flushVolume(flushVolume) {
    if (!flushVolume) {
        windowFiles = 1;
        if (threads != 0) pool = std::make_unique<WorkerPool>(threads);
    } else if (threads == 0) {
        windowFiles = this->window;
    } else {
        // One window is flushed while the next fills; flushes of one volume do not overlap.
        windowFiles = std::max<size_t>(this->window / 2, 1);
        pool = std::make_unique<WorkerPool>(1);
    }
}

FlushPool::~FlushPool() {
    try {
        if (filling) EndWindow();
    } catch (...) {
        // Not handed to a worker: its files are closed as they are freed.
    }
    for (Pending& pending : inFlight) {
        if (pending.window->done.valid()) pending.window->done.wait();
    }
}

size_t FlushPool::WindowFor(size_t wanted) {
    // The rest of the limit stays for the archive, the folders and the standard handles.
    const size_t allowed = GetOpenFileLimit() / 4;
    return std::max<size_t>(std::min(wanted, allowed), 1);
}

void FlushPool::FlushFile(WindowsPlatform::FileWritingPath& file) {
    file.Flush();
}

void FlushPool::FlushVolume(WindowsPlatform::FileWritingPath& file) {
    if (!FlushVolumeOf(file.Handle())) RaiseFlushError(file.Location(), GetLastError());
}

FlushPool::FlushStep FlushPool::DefaultVolumeFlush() {
    return FlushesByVolume() ? &FlushVolume : nullptr;
}

void FlushPool::FinishWindow(Window& window, FlushStep flushFile, FlushStep flushVolume) noexcept {
    std::vector<Window::Job>& jobs = window.jobs;
    // Set before the flush, so that the times reach the disk too.
    for (const Window::Job& job : jobs) {
        if (job.time) TrySetTime(*job.file, *job.time);
    }
    bool flushed = false;
    if (flushVolume) {
        try {
            flushVolume(*jobs.front().file);
            flushed = true;
        } catch (const FileIOError& error) {
            // A system that cannot flush a volume after all: each file is flushed instead.
            if (error.Code() != ERROR_NOT_SUPPORTED) window.unclaimed = std::current_exception();
        } catch (...) {
            window.unclaimed = std::current_exception();
        }
    }
    // A file on another volume than the first (a file system mounted below the target) is not
    // flushed with it.
    FileIdentity first;
    const bool firstKnown = flushed && ReadFileIdentity(jobs.front().file->Handle(), first);
    bool claimed = false;
    for (size_t i = 0; i < jobs.size(); ++i) {
        FileIdentity identity;
        if (flushed && firstKnown && ReadFileIdentity(jobs[i].file->Handle(), identity) &&
            identity.volume == first.volume) {
            continue;
        }
        try {
            flushFile(*jobs[i].file);
        } catch (...) {
            window.failures[i] = std::current_exception();
            claimed = true;
            // The stored time would make a file whose data may be lost look complete.
            if (jobs[i].time) TrySetTime(*jobs[i].file, CurrentTime());
        }
    }
    // Each file's own flush reports its own write-back failures, so a failure no file claims is
    // not theirs: every file of the window keeps its stored time.
    if (claimed) window.unclaimed = nullptr;
    for (size_t i = 0; i < jobs.size(); ++i) {
        try {
            jobs[i].file->Close();
        } catch (...) {
            if (!window.failures[i]) window.failures[i] = std::current_exception();
        }
    }
    window.failed =
        window.unclaimed || std::any_of(window.failures.begin(), window.failures.end(),
                                        [](const std::exception_ptr& e) { return e != nullptr; });
}

std::unique_ptr<WindowsPlatform::FileWritingPath> FlushPool::Open(const FileLocation& location,
                                                                  HANDLE folder, bool* existing) {
    RaiseKnownFailure();
    CollectFinished();
    RaiseKnownFailure();
    auto file = std::make_unique<WindowsPlatform::FileWritingPath>();
    const auto open = [&] {
        if (existing == nullptr) {
            file->OpenForWritingInside(folder, location);
        } else {
            *existing = !file->OpenNewOrExistingInside(folder, location);
        }
    };
    try {
        open();
        return file;
    } catch (const FileIOError& error) {
        if (inFlight.empty() || (error.Code() != ERROR_SHARING_VIOLATION &&
                                 error.Code() != ERROR_TOO_MANY_OPEN_FILES)) {
            throw;
        }
    }
    WaitAll();
    open();
    return file;
}

void FlushPool::Finish(std::unique_ptr<WindowsPlatform::FileWritingPath> file,
                       std::optional<Time> time, uint64_t bytes) {
    const size_t memory = MemoryOf(file->Location());
    while (!inFlight.empty() &&
           (inFlight.size() >= window || memoryInFlight + memory > kMemoryInFlight)) {
        CollectOldest();
    }
    if (!filling) filling = std::make_shared<Window>();
    WindowsPlatform::FileWritingPath* job = file.get();
    inFlight.push_back(Pending{std::move(file), memory, filling, filling->jobs.size()});
    memoryInFlight += memory;
    filling->jobs.push_back(Window::Job{job, time});
    filling->failures.emplace_back();
    filling->bytes += bytes;
    filling->memory += memory;
    // With a worker, half the memory leaves room for the next window while this one is flushed.
    if (filling->jobs.size() >= windowFiles || filling->bytes >= kWindowBytes ||
        filling->memory >= (pool ? kMemoryInFlight / 2 : kMemoryInFlight)) {
        EndWindow();
    }
    RaiseKnownFailure();
}

void FlushPool::EndWindow() {
    std::shared_ptr<Window> ended = std::move(filling);
    filling.reset();
    ended->ended = true;
    if (!pool) {
        FinishWindow(*ended, flushFile, flushVolume);
        if (ended->failed) anyFailed.store(true);
        return;
    }
    const FlushStep file = flushFile;
    const FlushStep volume = flushVolume;
    std::atomic<bool>* failed = &anyFailed;
    Window* job = ended.get();  // kept by its files in flight until they are collected
    ended->done = pool->Submit([job, file, volume, failed] {
        FinishWindow(*job, file, volume);
        if (job->failed) failed->store(true);
    });
}

void FlushPool::WaitAll() {
    if (filling) EndWindow();
    while (!inFlight.empty()) CollectOldest();
    // A volume flush failure that no file claimed fails the extraction too, named after the
    // first file of its window.
    if (!firstFailure) firstFailure = unclaimed;
    if (firstFailure) std::rethrow_exception(firstFailure);
}

void FlushPool::RaiseKnownFailure() {
    if (firstFailure || unclaimed || anyFailed.load()) WaitAll();
}

void FlushPool::CollectFinished() {
    while (!inFlight.empty()) {
        const Window& oldest = *inFlight.front().window;
        if (!oldest.ended || (oldest.done.valid() && oldest.done.wait_for(std::chrono::seconds(
                                                         0)) != std::future_status::ready)) {
            return;
        }
        CollectOldest();
    }
}

void FlushPool::CollectOldest() {
    if (inFlight.front().window == filling) EndWindow();
    Pending oldest = std::move(inFlight.front());
    inFlight.pop_front();
    memoryInFlight -= oldest.memory;
    Window& finished = *oldest.window;
    if (finished.done.valid()) finished.done.wait();
    const std::exception_ptr& failure = finished.failures[oldest.index];
    if (failure && !firstFailure) firstFailure = failure;
    if (oldest.index + 1 == finished.jobs.size() && finished.unclaimed && !unclaimed) {
        unclaimed = finished.unclaimed;
    }
}
