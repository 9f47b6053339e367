#include "fs/file_writing_pool.h"

#include <algorithm>
#include <chrono>

#include "concurrency/interrupt_cleanup.h"
#include "concurrency/thread_start.h"
#include "fs/file_errors.h"
#include "fs/file_identity.h"
#include "fs/file_item.h"
#include "fs/read_only_file.h"
#include "platform/ascii_case.h"
#include "text/transcode.h"

namespace {

// A volume flush waits for every byte of its window: more would delay the news of a failure.
constexpr uint64_t kWindowBytes = uint64_t{32} << 20;
// The memory the files in flight may hold, whatever the names (MemoryOf each).
constexpr size_t kMemoryInFlight = size_t{4} << 20;
// Writers creating files in one folder at once: past two they mostly wait for its lock.
constexpr size_t kWritersPerFolder = 2;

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

FileWritingPool::FileWritingPool(unsigned threads, size_t window, FlushStep flushFile,
                                 FlushStep flushVolume)
    : FileWritingPool(threads, window, flushFile, flushVolume, Writing()) {}

FileWritingPool::FileWritingPool(unsigned threads, size_t window, FlushStep flushFile,
                                 FlushStep flushVolume, const Writing& writing)
    : window(WindowFor(window)),
      flushFile(flushFile),
      flushVolume(flushVolume),
      writing(writing),
      mostEntries(std::clamp<size_t>(this->window / 2, 1, kMostJobs)) {
    this->writing.bufferBytes = std::max(writing.bufferBytes, kPieceSize);
    // Without a first writer, every file is made on the calling thread; the others start as
    // files wait for them.
    if (writing.writers != 0) StartWriter();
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

FileWritingPool::~FileWritingPool() {
    try {
        if (!entries.empty()) WaitAll();
    } catch (...) {
        // Dropped, as the windows' failures are.
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    jobReady.notify_all();
    for (std::thread& writer : writers) writer.join();
    try {
        if (filling) EndWindow();
    } catch (...) {
        // Not handed to a worker: its files are closed as they are freed.
    }
    for (Pending& pending : inFlight) {
        if (pending.window->done.valid()) pending.window->done.wait();
    }
}

size_t FileWritingPool::WindowFor(size_t wanted) {
    // The rest of the limit stays for the archive, the folders and the standard handles.
    const size_t allowed = GetOpenFileLimit() / 4;
    return std::max<size_t>(std::min(wanted, allowed), 1);
}

void FileWritingPool::FlushFile(WindowsPlatform::FileWritingPath& file) {
    file.Flush();
}

void FileWritingPool::FlushVolume(WindowsPlatform::FileWritingPath& file) {
    if (!FlushVolumeOf(file.Handle())) RaiseFlushError(file.Location(), GetLastError());
}

FileWritingPool::FlushStep FileWritingPool::DefaultVolumeFlush() {
    return FlushesByVolume() ? &FlushVolume : nullptr;
}

void FileWritingPool::FinishWindow(Window& window, FlushStep flushFile,
                                   FlushStep flushVolume) noexcept {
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

std::unique_ptr<WindowsPlatform::FileWritingPath> FileWritingPool::Open(
    const FileLocation& location, HANDLE folder, bool* existing) {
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

void FileWritingPool::Finish(std::unique_ptr<WindowsPlatform::FileWritingPath> file,
                             std::optional<Time> time, uint64_t bytes) {
    FinishWritten(std::move(file), time, bytes, std::string());
    RaiseKnownFailure();
}

void FileWritingPool::FinishWritten(std::unique_ptr<WindowsPlatform::FileWritingPath> file,
                                    std::optional<Time> time, uint64_t bytes, std::string key) {
    const size_t memory = MemoryOf(file->Location());
    while (!inFlight.empty() &&
           (inFlight.size() >= window || memoryInFlight + memory > kMemoryInFlight)) {
        CollectOldest();
    }
    if (!filling) filling = std::make_shared<Window>();
    WindowsPlatform::FileWritingPath* job = file.get();
    inFlight.push_back(
        Pending{std::move(file), std::move(key), memory, filling, filling->jobs.size()});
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
}

void FileWritingPool::EndWindow() {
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

void FileWritingPool::WaitAll() {
    EndFeeding();
    try {
        while (!entries.empty()) {
            if (firstFailure || unclaimed || anyFailed.load()) {
                // A volume flush failure no file of its window claimed may be a file's open
                // during that flush, a file of a later window whose own flush claims it: the
                // files made are finished too, so that such a file is named, as one thread would
                // name it. A file cut short was never made whole, and is not finished.
                CollectWindows();
                while (!firstFailure && !entries.empty() &&
                       !(entries.front().job && entries.front().job->cut)) {
                    CollectEntry(true);
                    if (anyFailed.load()) CollectWindows();
                }
                // A file later than a failure known is not finished, as a single thread would
                // not have made it.
                AbandonEntries(false);
                break;
            }
            CollectEntry(true);
        }
    } catch (...) {
        AbandonEntries(false);
        throw;
    }
    WaitWindows();
}

void FileWritingPool::CollectWindows() {
    if (filling) EndWindow();
    while (!inFlight.empty()) CollectOldest();
}

void FileWritingPool::WaitWindows() {
    CollectWindows();
    // A volume flush failure that no file claimed fails the extraction too, named after the
    // first file of its window. It and the windows' own came before a job that failed later.
    if (!firstFailure) firstFailure = unclaimed;
    if (!firstFailure) firstFailure = writeFailure;
    if (firstFailure) std::rethrow_exception(firstFailure);
}

void FileWritingPool::RaiseKnownFailure() {
    if (firstFailure || unclaimed || anyFailed.load() || writeFailed.load()) WaitAll();
}

void FileWritingPool::CollectFinished() {
    while (!inFlight.empty()) {
        const Window& oldest = *inFlight.front().window;
        if (!oldest.ended || (oldest.done.valid() && oldest.done.wait_for(std::chrono::seconds(
                                                         0)) != std::future_status::ready)) {
            return;
        }
        CollectOldest();
    }
}

void FileWritingPool::CollectOldest() {
    if (inFlight.front().window == filling) EndWindow();
    Pending oldest = std::move(inFlight.front());
    inFlight.pop_front();
    memoryInFlight -= oldest.memory;
    Window& finished = *oldest.window;
    if (finished.done.valid()) finished.done.wait();
    ForgetName(oldest.key);
    const std::exception_ptr& failure = finished.failures[oldest.index];
    if (failure && !firstFailure) firstFailure = failure;
    if (oldest.index + 1 == finished.jobs.size() && finished.unclaimed && !unclaimed) {
        unclaimed = finished.unclaimed;
    }
}

// ---- Stage one: the files made from the data handed over ----

std::string FileWritingPool::NameKey(ConstByteRange location) {
    std::string key(location.begin, location.end);
    for (char& c : key) {
        c = AsciiUpper(c);
        if (c == '/') c = '\\';
    }
    return key;
}

void FileWritingPool::ForgetName(const std::string& key) {
    if (key.empty()) return;
    const auto found = namesInFlight.find(key);
    if (found != namesInFlight.end() && --found->second == 0) namesInFlight.erase(found);
}

void FileWritingPool::SettleName(const FileLocation& location) {
    if (namesInFlight.empty()) return;
    const ConstByteRange range = location.Range();
    for (const uint8_t* c = range.begin;; ++c) {
        if (c == range.end || *c == '\\' || *c == '/') {
            if (c > range.begin &&
                namesInFlight.count(NameKey(ConstByteRange(range.begin, c))) != 0) {
                WaitAll();
                return;
            }
            if (c == range.end) return;
        }
    }
}

void FileWritingPool::PushEntry(Entry entry) {
    RaiseKnownFailure();
    while (!entries.empty() && CollectEntry(false)) {
    }
    while (!entries.empty() && ((entry.job && jobsInEntries >= mostEntries) ||
                                entriesMemory + entry.memory > kMemoryInFlight)) {
        CollectEntry(true);
    }
    entriesMemory += entry.memory;
    if (entry.job) ++jobsInEntries;
    entries.push_back(std::move(entry));
}

void FileWritingPool::After(std::function<void()> done, size_t memory) {
    RaiseKnownFailure();
    while (!entries.empty() && CollectEntry(false)) {
    }
    if (entries.empty()) {
        done();
        return;
    }
    Entry entry;
    entry.done = std::move(done);
    entry.memory = memory + 64;
    PushEntry(std::move(entry));
}

void FileWritingPool::MadeFolder(const FileLocation& folder) {
    if (entries.empty()) return;
    Entry entry;
    entry.folder = folder;
    entry.memory = MemoryOf(folder);
    entriesMemory += entry.memory;
    entries.push_back(std::move(entry));
    // Listed first, so that a failure raised here removes it too.
    RaiseKnownFailure();
    while (entries.size() > 1 && entriesMemory > kMemoryInFlight) CollectEntry(true);
}

bool FileWritingPool::CollectEntry(bool wait) {
    Entry& front = entries.front();
    if (front.job) {
        WriteJob& job = *front.job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!job.finished) {
                if (!wait) return false;
                readerWaits = true;
                readerWakeup.wait(lock, [&] { return job.finished; });
                readerWaits = false;
            }
        }
        if (job.failure) {
            const std::exception_ptr failure = job.failure;
            AbandonEntries(true);
            if (!writeFailure) writeFailure = failure;
            WaitWindows();
        }
    }
    Entry entry = std::move(front);
    entries.pop_front();
    entriesMemory -= entry.memory;
    if (entry.job) {
        --jobsInEntries;
        WriteJob& job = *entry.job;
        if (job.file && !job.cut) {
            FinishWritten(std::move(job.file), job.time, job.length, std::move(job.key));
            if (entry.written) entry.written(job.replaced);
        } else {
            ForgetName(job.key);
        }
        // A file cut short is the last handed over: what follows it never happened.
        if (job.cut) return true;
    }
    if (entry.done) entry.done();
    return true;
}

void FileWritingPool::EndFeeding() noexcept {
    if (!feeding) return;
    const std::shared_ptr<WriteJob> job = std::move(feeding);
    feeding.reset();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (job->ended) return;
        job->ended = true;
        job->cut = true;
    }
    dataReady.notify_all();
    if (writers.empty()) {
        EndJob(*job);
    } else if (!job->submitted) {
        Submit(job);
    }
}

void FileWritingPool::DeleteCreated(const WriteJob& job) noexcept {
    const ConstByteRange range = job.location.Range();
    const uint8_t* name = range.end;
    while (name != range.begin && name[-1] != '\\' && name[-1] != '/') --name;
    try {
        if (job.folder) {
            DeleteFileInside(
                job.folder.get(),
                MakeZeroTerminated(TranscodeU8ToU16(ConstByteRange(name, range.end))).Begin());
        } else {
            DeleteFileW(job.location.ToWide(259).Begin());
        }
    } catch (...) {
    }
}

void FileWritingPool::AbandonEntries(bool keepFront) noexcept {
    EndFeeding();
    {
        std::unique_lock<std::mutex> lock(mutex);
        readerWaits = true;
        readerWakeup.wait(lock, [&] { return unwritten.empty(); });
        readerWaits = false;
    }
    const size_t kept = keepFront && !entries.empty() ? 1 : 0;
    // The latest first, so that a folder is empty once its files are gone.
    for (size_t i = entries.size(); i-- > kept;) {
        Entry& entry = entries[i];
        if (entry.job) {
            WriteJob& job = *entry.job;
            if (job.file) {
                try {
                    job.file->Close();
                } catch (...) {
                }
                job.file.reset();
            }
            if (job.created) DeleteCreated(job);
            if (job.replaced) ++abandonedReplacements;
            ForgetName(job.key);
        } else if (!entry.folder.Range().IsEmpty()) {
            try {
                RemoveDirectoryW(entry.folder.ToWide(248).Begin());
            } catch (...) {
            }
        }
    }
    if (kept != 0) {
        WriteJob& front = *entries.front().job;
        front.file.reset();  // closed by its writer
        ForgetName(front.key);
    }
    entries.clear();
    entriesMemory = 0;
    jobsInEntries = 0;
}

bool FileWritingPool::StartWriter() {
    writers.reserve(writers.size() + 1);  // a started thread must not be lost to a failed push
    std::thread writer = TryStartThread([this] { RunWriter(); });
    if (!writer.joinable()) return false;
    writers.push_back(std::move(writer));
    return true;
}

void FileWritingPool::RunWriter() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        std::optional<std::shared_ptr<WriteJob>> job;
        ++idleWriters;
        jobReady.wait(lock, [&] {
            job = stopping ? queued.TakeOldest() : queued.TakeSpread(kWritersPerFolder);
            return job || stopping;
        });
        --idleWriters;
        if (!job) return;
        (*job)->holdsFolder = true;
        lock.unlock();
        RunJob(**job);
        lock.lock();
    }
}

void FileWritingPool::Submit(const std::shared_ptr<WriteJob>& job) {
    std::unique_lock<std::mutex> lock(mutex);
    Submit(job, lock);
}

void FileWritingPool::Submit(const std::shared_ptr<WriteJob>& job,
                             std::unique_lock<std::mutex>& lock) {
    job->submitted = true;
    queued.Push(job->folder.get(), job);
    // A busy writer takes the next job itself: another is woken, or started, only when jobs
    // wait beyond those it will take, so that small files do not cost a wake-up each, and one
    // of them is in a folder that has writers to spare.
    const size_t busy = writers.size() - idleWriters;
    const bool spare = queued.CanTakeSpread(kWritersPerFolder);
    const bool wake = spare && idleWriters != 0 && (busy == 0 || queued.Size() > 1);
    const bool start =
        spare && idleWriters == 0 && writers.size() < writing.writers && queued.Size() > 1;
    lock.unlock();
    if (wake) jobReady.notify_one();
    // A thread the system refuses is no failure: the writers running take the jobs in turn.
    if (start && !StartWriter()) writing.writers = static_cast<unsigned>(writers.size());
}

void FileWritingPool::Reserve(size_t bytes) {
    {
        std::unique_lock<std::mutex> lock(mutex);
        readerWaits = true;
        readerWakeup.wait(
            lock, [&] { return bufferUsed + bytes <= writing.bufferBytes || writeFailed.load(); });
        readerWaits = false;
        if (!writeFailed.load()) {
            bufferUsed += bytes;
            return;
        }
    }
    RaiseKnownFailure();
}

bool FileWritingPool::WaitForEarlier(uint64_t sequence, bool opened) {
    std::unique_lock<std::mutex> lock(mutex);
    const std::set<uint64_t>& waiting = opened ? unopened : unwritten;
    ++orderWaiters;
    orderChanged.wait(lock, [&] { return waiting.empty() || *waiting.begin() >= sequence; });
    --orderWaiters;
    return firstFailed > sequence;
}

void FileWritingPool::OpenJob(WriteJob& job) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        job.skipped = firstFailed < job.sequence;
    }
    try {
        if (!job.skipped) {
            auto file = std::make_unique<WindowsPlatform::FileWritingPath>();
            HANDLE folder = job.folder.get();
            // A file made new is recorded in the same step for an interrupt, which removes what
            // was recorded: the hold is shared with the other writers, and never held in a wait.
            const auto openOrCreate = [&] {
                InterruptHold hold;
                const bool made = file->OpenNewOrExistingInside(folder, job.location);
                if (made && writing.made != nullptr) {
                    try {
                        writing.made->File(job.location);
                    } catch (...) {
                        file.reset();
                        DeleteCreated(job);
                        throw;
                    }
                }
                return made;
            };
            const auto openNewOrExisting = [&] {
                try {
                    return openOrCreate();
                } catch (const FileIOError& error) {
                    // A file in flight by another spelling of the name, or too many open.
                    if (error.Code() != ERROR_SHARING_VIOLATION &&
                        error.Code() != ERROR_TOO_MANY_OPEN_FILES) {
                        throw;
                    }
                    WaitForEarlier(job.sequence, false);
                    return openOrCreate();
                }
            };
            bool created;
            std::optional<ReadOnlyFile> readOnly;
            try {
                created = openNewOrExisting();
            } catch (const FilePermissionError&) {
                if (writing.readOnly == nullptr) throw;
                readOnly.emplace(folder, job.location);
                if (!readOnly->Is()) throw;
                created = false;
            }
            // Written over in place; a read-only file, where asked, as Writing::readOnly says
            // (the system may pass the first open and refuse only this one).
            const auto writeOver = [&] {
                if (!readOnly) {
                    try {
                        file->OpenForWritingInside(folder, job.location);
                        return;
                    } catch (const FilePermissionError&) {
                        if (writing.readOnly == nullptr) throw;
                        readOnly.emplace(folder, job.location);
                        if (!readOnly->Is()) throw;
                    }
                }
                if (readOnly->HasOtherNames()) {
                    file = writing.readOnly->Create(job.location, folder);
                    job.replaced = true;
                    return;
                }
                readOnly->MakeWritable();
                try {
                    file->OpenForWritingInside(folder, job.location);
                } catch (...) {
                    readOnly->Restore();
                    throw;
                }
                readOnly->Restore();
            };
            if (created) {
                job.created = true;
            } else if (writing.replacements != nullptr) {
                file->Close();
                // The new versions are listed in the order handed over.
                WaitForEarlier(job.sequence, true);
                file = writing.replacements->Create(job.location, folder);
                job.replaced = true;
            } else {
                file->Close();
                // Written over only where a single thread would have come to it.
                if (WaitForEarlier(job.sequence, false)) {
                    writeOver();
                } else {
                    file.reset();
                    job.skipped = true;
                }
            }
            job.file = std::move(file);
        }
    } catch (...) {
        job.failure = std::current_exception();
        writeFailed.store(true);
    }
    bool waiters;
    bool idle = false;
    {
        std::lock_guard<std::mutex> lock(mutex);
        unopened.erase(job.sequence);
        waiters = orderWaiters != 0;
        if (job.holdsFolder) {
            queued.Release(job.folder.get());
            // A job of this folder may have waited for the folder.
            idle = idleWriters != 0 && queued.CanTakeSpread(kWritersPerFolder);
        }
    }
    if (waiters) orderChanged.notify_all();
    if (idle) jobReady.notify_one();
}

void FileWritingPool::WritePiece(WriteJob& job, const uint8_t* begin, size_t size) {
    if (job.failure || !job.file) return;
    try {
        DWORD written = 0;
        if (!WriteFile(job.file->Handle(), begin, static_cast<DWORD>(size), &written, nullptr)) {
            RaiseWriteError(job.file->Location(), GetLastError());
        }
        if (written != size) throw FileIOError(job.file->Location(), 0);
    } catch (...) {
        job.failure = std::current_exception();
        writeFailed.store(true);
    }
}

void FileWritingPool::EndJob(WriteJob& job) {
    // A file that failed, or was cut short, is closed as it is: it never gets its time.
    if (job.file && (job.failure || job.cut)) {
        try {
            job.file->Close();
        } catch (...) {
        }
    }
    bool reader;
    bool waiters;
    {
        std::lock_guard<std::mutex> lock(mutex);
        job.finished = true;
        unwritten.erase(job.sequence);
        if (job.failure) firstFailed = std::min(firstFailed, job.sequence);
        reader = readerWaits;
        waiters = orderWaiters != 0;
    }
    if (reader) readerWakeup.notify_all();
    if (waiters) orderChanged.notify_all();
}

void FileWritingPool::RunJob(WriteJob& job) {
    OpenJob(job);
    // One lock for each piece: its room given back and the next one taken.
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        dataReady.wait(lock, [&] { return !job.pieces.empty() || job.ended; });
        if (job.pieces.empty()) break;
        std::pair<std::unique_ptr<uint8_t[]>, size_t> piece = std::move(job.pieces.front());
        job.pieces.pop_front();
        lock.unlock();
        WritePiece(job, piece.first.get(), piece.second);
        piece.first.reset();
        lock.lock();
        bufferUsed -= piece.second;
        if (readerWaits) readerWakeup.notify_all();
    }
    lock.unlock();
    EndJob(job);
}

FileWritingPool::FileData::FileData(FileWritingPool& pool, const FileLocation& location,
                                    std::shared_ptr<void> folder, std::optional<Time> time,
                                    uint64_t length, std::function<void(bool replaced)> written)
    : pool(pool), remaining(length) {
    auto made = std::make_shared<WriteJob>();
    made->location = location;
    made->folder = std::move(folder);
    made->time = time;
    made->length = length;
    made->key = NameKey(location.Range());
    Entry entry;
    entry.job = made;
    entry.written = std::move(written);
    entry.memory = MemoryOf(location);
    pool.PushEntry(std::move(entry));
    made->sequence = pool.nextSequence++;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.unopened.insert(made->sequence);
        pool.unwritten.insert(made->sequence);
    }
    ++pool.namesInFlight[made->key];
    job = made;
    pool.feeding = made;
    if (pool.writers.empty()) {
        pool.OpenJob(*job);
        pool.RaiseKnownFailure();
    }
}

FileWritingPool::FileData::~FileData() {
    if (pool.feeding != job) return;
    // Cut short: the bytes received so far are written.
    if (piece && filled == 0 && !pool.writers.empty()) {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.bufferUsed -= pieceSize;
    } else if (piece) {
        try {
            HandPiece();
        } catch (...) {
        }
    }
    pool.EndFeeding();
}

void FileWritingPool::FileData::Receive(const uint8_t* begin, const uint8_t* end) {
    if (pool.writeFailed.load()) pool.RaiseKnownFailure();
    while (begin < end) {
        if (!piece) {
            const size_t size = static_cast<size_t>(
                std::min<uint64_t>(remaining != 0 ? remaining : kPieceSize, kPieceSize));
            if (!pool.writers.empty()) pool.Reserve(size);
            piece.reset(new uint8_t[size]);
            pieceSize = size;
            filled = 0;
        }
        const size_t count = std::min(static_cast<size_t>(end - begin), pieceSize - filled);
        std::copy(begin, begin + count, piece.get() + filled);
        filled += count;
        begin += count;
        remaining -= std::min<uint64_t>(remaining, count);
        if (filled == pieceSize) HandPiece();
    }
}

void FileWritingPool::FileData::HandPiece() {
    if (pool.writers.empty()) {
        pool.WritePiece(*job, piece.get(), filled);
        piece.reset();
        pieceSize = filled = 0;
        pool.RaiseKnownFailure();
        return;
    }
    std::unique_lock<std::mutex> lock(pool.mutex);
    // Only the bytes filled count from here on; the room taken for the rest is given back.
    pool.bufferUsed -= pieceSize - filled;
    job->pieces.emplace_back(std::move(piece), filled);
    piece.reset();
    pieceSize = filled = 0;
    if (job->submitted) {
        lock.unlock();
        pool.dataReady.notify_all();
    } else {
        pool.Submit(job, lock);
    }
}

void FileWritingPool::FileData::Finish() {
    if (piece) HandPiece();
    if (pool.writers.empty()) {
        pool.feeding.reset();
        pool.EndJob(*job);
    } else {
        pool.feeding.reset();
        std::unique_lock<std::mutex> lock(pool.mutex);
        job->ended = true;
        if (job->submitted) {
            lock.unlock();
            pool.dataReady.notify_all();
        } else {
            pool.Submit(job, lock);
        }
    }
    pool.RaiseKnownFailure();
    while (!pool.entries.empty() && pool.CollectEntry(false)) {
    }
}
