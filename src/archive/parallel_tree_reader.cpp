#include "archive/parallel_tree_reader.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "base/debuggable_exception.h"
#include "concurrency/thread_start.h"
#include "fs/file_errors.h"
#include "fs/file_identity.h"
#include "fs/file_loop.h"
#include "fs/file_version.h"
#include "fs/open_file.h"
#include "streams/file_reader.h"

namespace {

// The most one read asks for; a smaller file is read whole with one call.
constexpr size_t kPiece = 256 * 1024;
// The entries listed ahead of the writing at most.
constexpr size_t kAheadEntries = 4096;

// The writing has ended: the reading goes no further.
struct ReadingStopped {};

// Whether a failed look at an entry (its last error) says that nothing is there any more.
bool IsGone(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Where the reading puts its steps, in order.
class Sink {
public:
    virtual ~Sink() = default;
    // Memory for `bytes` of data in step.data, the step's until it is written; false once the
    // writing has ended. Each call is followed by one Put, unless it returned false.
    virtual bool Reserve(size_t bytes, TreeStep& step) = 0;
    virtual void Put(TreeStep&& step) = 0;
    // The file being read has been opened: the folder handle it was opened in may go.
    virtual void Opened() {}
};

// The steps of one entry and of what reading it brings.
class EntrySteps {
public:
    EntrySteps(const ArchiveOptions& options, Sink& sink) : options(options), sink(sink) {}

    // A file opened once: its size through the handle, its data in pieces of up to kPiece.
    // folder, when not null, is a handle of the folder that holds it (FileLoop::Folder), to open
    // it there without walking its whole path again; it need not hold it any more. single: gone
    // raises FileItemError unless treeWarnings.
    void File(const FileLocation& location, ByteString name, Time time, HANDLE folder,
              bool single) {
        std::optional<WindowsPlatform::FileReadingPath> file;
        try {
            struct OpenedOnce {
                Sink& sink;
                ~OpenedOnce() { sink.Opened(); }
            } opened{sink};
            try {
                file.emplace();
                file->OpenForReadingInside(folder, location);
            } catch (const DebuggableException&) {
                // Whatever stands there now is looked at as a single item is, for the same
                // outcome: gone, a directory, or a file whose open fails again with its own error.
                FileItem item;
                if (!item.Query(location) && IsGone(GetLastError()) &&
                    (!single || options.treeWarnings)) {
                    Vanish(name);
                    return;
                }
                item.EnsureValid();
                if (item.IsDirectory()) {
                    Directory(std::move(name), time);
                    return;
                }
                file.emplace(location);
            }
        } catch (...) {
            if (!options.keepGoing) throw;
            Skip(std::move(name), std::current_exception());
            return;
        }
        const uint64_t length = file->Size();
        // Looked at again after the last byte: a file that changed meanwhile is no copy of any
        // one state of it.
        FileVersion opened;
        const bool watched = ReadFileVersion(file->Handle(), opened);
        const bool warn = options.treeWarnings;
        uint64_t left = length;
        TreeStep step;
        step.kind = TreeStep::Kind::File;
        // The step takes the name; the padding and the warnings may still need it.
        const ByteString kept = options.keepGoing || warn ? name : ByteString();
        step.name = std::move(name);
        step.time = time;
        step.length = length;
        do {
            const size_t want = left < kPiece ? static_cast<size_t>(left) : kPiece;
            if (!sink.Reserve(want, step)) throw ReadingStopped();
            // What came before a failure goes first, the header above all: the writer may
            // refuse the file before its data counts.
            std::exception_ptr failure;
            try {
                step.size = ReadNext(*file, step.data, step.data + want);
            } catch (...) {
                failure = std::current_exception();
            }
            const size_t got = step.size;
            // Shorter than it was when measured: it changed. One that grew is read to the length.
            const bool shrank = !failure && got != want;
            if (failure && options.keepGoing) {
                // Left out while nothing of it is written; else the length it was begun with is
                // kept, the rest of it zeros.
                if (left == length) {
                    step.kind = TreeStep::Kind::Skipped;
                    step.size = 0;
                    step.failure = failure;
                    sink.Put(std::move(step));
                    return;
                }
                sink.Put(std::move(step));
                Pad(kept, left - got, failure);
                return;
            }
            sink.Put(std::move(step));
            if (failure) std::rethrow_exception(failure);
            if (shrank) {
                if (!warn) throw FileChangedError(location);
                Pad(kept, left - got, nullptr);
                Warning(TreeStep::Kind::Changed, kept);
                return;
            }
            left -= got;
            step = TreeStep();
        } while (left != 0);
        FileVersion read;
        if (watched &&
            (!ReadFileVersion(file->Handle(), read) || read != opened || opened.size != length)) {
            if (!warn) throw FileChangedError(location);
            Warning(TreeStep::Kind::Changed, kept);
        }
        file->Close();
    }

    // An entry left out for its failure, reported where the writing reaches it.
    void Skip(ByteString name, std::exception_ptr failure) {
        TreeStep step;
        if (!sink.Reserve(0, step)) throw ReadingStopped();
        step.kind = TreeStep::Kind::Skipped;
        step.name = std::move(name);
        step.failure = std::move(failure);
        sink.Put(std::move(step));
    }

    // An entry listed but gone when its turn came: left out, with treeWarnings reported.
    void Vanish(const ByteString& name) {
        if (options.treeWarnings) Warning(TreeStep::Kind::Vanished, name);
    }

    void Directory(ByteString name, Time time) {
        TreeStep step;
        if (!sink.Reserve(0, step)) throw ReadingStopped();
        step.kind = TreeStep::Kind::Directory;
        step.name = std::move(name);
        step.time = time;
        sink.Put(std::move(step));
    }

    // The failure that ended the reading, as its last step.
    void Failure(std::exception_ptr failure) {
        TreeStep step;
        step.kind = TreeStep::Kind::Failure;
        step.failure = std::move(failure);
        try {
            if (sink.Reserve(0, step)) sink.Put(std::move(step));
        } catch (const ReadingStopped&) {
        }
    }

private:
    // The rest of a file's length as zeros, after failure (null for a file that shrank).
    void Pad(const ByteString& name, uint64_t length, std::exception_ptr failure) {
        TreeStep padding;
        if (!sink.Reserve(0, padding)) throw ReadingStopped();
        padding.kind = TreeStep::Kind::Padded;
        padding.name = name;
        padding.length = length;
        padding.failure = std::move(failure);
        sink.Put(std::move(padding));
    }

    // A warning on the entry, reported where the writing reaches it.
    void Warning(TreeStep::Kind kind, const ByteString& name) {
        TreeStep step;
        if (!sink.Reserve(0, step)) throw ReadingStopped();
        step.kind = kind;
        step.name = name;
        sink.Put(std::move(step));
    }

    const ArchiveOptions& options;
    Sink& sink;
};

// One folder's entries in the order its FileLoop gives them: the first of them listed at once,
// on the walk's thread or ahead of it on another, the rest as the walk reaches them. What the
// listing raises is kept and raised where the walk reaches it, as a FileLoop would raise it there.
class Listing {
public:
    explicit Listing(uint64_t serial) : serial(serial) {}

    // Opens the folder's listing and lists up to `ahead` of its entries.
    void Fill(const FileLocation& directory, bool passEntryFailures, size_t ahead) {
        try {
            loop.emplace(directory, ConstByteRange(), passEntryFailures);
        } catch (...) {
            openFailure = std::current_exception();
            return;
        }
        try {
            while (entries.size() < ahead && loop->IsInitialized() && !loop->IsDone()) {
                Listed listed;
                if ((listed.failure = loop->EntryFailure())) {
                    listed.failedName = ByteString(loop->EntryFailureName());
                } else {
                    listed.item = loop->Current();
                    if (listed.item.IsDirectory()) folders.push_back(entries.size());
                }
                entries.push_back(std::move(listed));
                loop->Next();
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // Raises what opening the listing raised.
    void RaiseOpenFailure() const {
        if (openFailure) std::rethrow_exception(openFailure);
    }
    // Whether the walk stands on an entry; raises the failure the listing met there.
    bool Stands() {
        if (at < entries.size()) return true;
        if (failure) std::rethrow_exception(std::exchange(failure, nullptr));
        return loop && loop->IsInitialized() && !loop->IsDone();
    }
    void Next() {
        if (at >= entries.size()) loop->Next();
        ++at;
    }
    const FileItem& Current() { return at < entries.size() ? entries[at].item : loop->Current(); }
    std::exception_ptr EntryFailure() const {
        return at < entries.size() ? entries[at].failure : loop->EntryFailure();
    }
    ConstByteRange EntryFailureName() const {
        return at < entries.size() ? entries[at].failedName.Range() : loop->EntryFailureName();
    }
    // FileLoop::Folder of the listing.
    HANDLE Folder() const { return loop ? loop->Folder() : nullptr; }

    // The entry the walk stands on, by place from the first.
    size_t Place() const { return at; }
    // The places of the entries listed at once that are folders, in order.
    const std::vector<size_t>& Folders() const { return folders; }
    const FileItem& ListedAt(size_t place) const { return entries[place].item; }
    size_t ListedCount() const { return entries.size(); }

    const uint64_t serial;  // tells the listings alive apart

private:
    struct Listed {
        FileItem item;
        std::exception_ptr failure;
        ByteString failedName;
    };
    std::optional<FileLoop> loop;
    // One allocation an entry: no spare room, nothing moved as it grows.
    std::deque<Listed> entries;
    std::vector<size_t> folders;
    size_t at = 0;
    std::exception_ptr openFailure;
    std::exception_ptr failure;
};

// What the walk does with the files it lists.
class FileReading {
public:
    virtual ~FileReading() = default;
    // The listing of a folder, shared with the files read in its handle until each is opened.
    // path: the listings of the folders above it, each standing on the entry being read (the
    // last on the folder itself; none for the tree's own folder).
    virtual std::shared_ptr<Listing> List(const FileLocation& directory, bool passEntryFailures,
                                          const std::vector<Listing*>&) {
        auto listing = std::make_shared<Listing>(0);
        listing->Fill(directory, passEntryFailures, 0);
        return listing;
    }
    // The walk has entered the folder whose listing is path's last (entered), or come back to
    // the entry that path's last stands on from the folder it names: what the walk will list
    // next may be listed ahead.
    virtual void Look(const std::vector<Listing*>& path, bool entered) {
        static_cast<void>(path);
        static_cast<void>(entered);
    }
    // Reads the file, now or ahead; its steps take their place in the walk's order. listedSize:
    // its size as listed, a hint. loop: the listing whose folder handle folder is (when not
    // null), kept until the file is opened in it.
    virtual void File(const FileLocation& location, ByteString name, Time time, HANDLE folder,
                      uint64_t listedSize, const std::shared_ptr<Listing>& loop) = 0;
};

// Lists a tree depth first; its files go to a FileReading, everything else to the sink.
class Walk {
public:
    Walk(const ArchiveOptions& options, const ParallelTreeReader::LeftOut& leftOut, Sink& sink,
         FileReading& files)
        : options(options), leftOut(leftOut), steps(options, sink), files(files) {}

    // Reads the tree; a failure becomes the last step.
    void Run(const FileLocation& directory, ConstByteRange prefix) {
        try {
            FileIdentity identity;
            if (ReadFolderIdentity(directory, identity)) above.push_back(identity);
            Tree(directory, prefix);
        } catch (const ReadingStopped&) {
        } catch (...) {
            steps.Failure(std::current_exception());
        }
    }

private:
    // The folder's entries below it, depth first, each under prefix and its name.
    void Tree(const FileLocation& directory, ConstByteRange prefix) {
        const bool keepGoing = options.keepGoing;
        try {
            // Shared with the files read in its folder handle, until each is opened.
            const std::shared_ptr<Listing> listing = files.List(directory, keepGoing, path);
            listing->RaiseOpenFailure();
            path.push_back(listing.get());
            struct Up {
                std::vector<Listing*>& path;
                ~Up() { path.pop_back(); }
            } up{path};
            files.Look(path, true);
            for (; listing->Stands(); listing->Next()) Entry(listing, prefix);
        } catch (const ReadingStopped&) {
            throw;
        } catch (...) {
            // A folder whose listing failed: what was listed of it stays stored.
            if (!keepGoing) throw;
            steps.Skip(ByteString(prefix), std::current_exception());
        }
    }

    // Whether the options leave out the entry stored under name (a folder's ends with "/").
    bool Excluded(ConstByteRange name) const {
        return options.filter != nullptr && options.filter->Excluded(name);
    }

    void Entry(const std::shared_ptr<Listing>& listing, ConstByteRange prefix) {
        Listing& loop = *listing;
        ByteString name(prefix);
        if (std::exception_ptr failure = loop.EntryFailure()) {
            name.Append(loop.EntryFailureName());
            steps.Skip(std::move(name), std::move(failure));
            return;
        }
        const FileItem& entry = loop.Current();
        name.Append(entry.FoundName().Range());
        if (entry.IsDirectory()) {
            ByteString below(name);
            below.Append('/');
            if (Excluded(below.Range())) return;
            // A folder met again on its own path (through a link) would be entered without end.
            FileIdentity identity;
            const bool known = ReadFolderIdentity(entry.Location(), identity);
            if (!known && IsGone(GetLastError())) {
                steps.Vanish(name);
                return;
            }
            if (known && std::find(above.begin(), above.end(), identity) != above.end()) {
                FileIOError loop(entry.Location(), ERROR_CANT_RESOLVE_FILENAME);
                if (!options.keepGoing) throw loop;
                steps.Skip(std::move(name), std::make_exception_ptr(loop));
                return;
            }
            steps.Directory(std::move(name), entry.LastWriteTime());
            if (known) above.push_back(identity);
            Tree(entry.Location(), below.Range());
            if (known) above.pop_back();
            files.Look(path, false);
        } else if (!Excluded(name.Range()) && (!leftOut || !leftOut(entry))) {
            // A link is followed, as by its path; anything else is opened where it was found.
            const bool link = (entry.Attributes() & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            files.File(entry.Location(), std::move(name), entry.LastWriteTime(),
                       link ? nullptr : loop.Folder(), entry.Size(), listing);
        }
    }

    const ArchiveOptions& options;
    const ParallelTreeReader::LeftOut& leftOut;
    EntrySteps steps;
    FileReading& files;
    // The identities of the folders on the path being read, the tree's own first (each one that
    // could be read).
    std::vector<FileIdentity> above;
    std::vector<Listing*> path;  // the listings of the folders being read
};

// Each step written at once, on the calling thread, from one buffer; the writer's failures pass
// through. Files are read as they are listed.
class DirectSink : public Sink, public FileReading {
public:
    DirectSink(const ArchiveOptions& options, const ParallelTreeReader::StepWriter& write)
        : options(options), write(write) {}
    bool Reserve(size_t bytes, TreeStep& step) override {
        if (bytes > capacity) {
            buffer.reset(new uint8_t[bytes]);
            capacity = bytes;
        }
        step.data = buffer.get();
        return true;
    }
    void Put(TreeStep&& step) override { write(step); }
    void File(const FileLocation& location, ByteString name, Time time, HANDLE folder, uint64_t,
              const std::shared_ptr<Listing>&) override {
        EntrySteps(options, *this).File(location, std::move(name), time, folder, false);
    }

private:
    const ArchiveOptions& options;
    const ParallelTreeReader::StepWriter& write;
    std::unique_ptr<uint8_t[]> buffer;
    size_t capacity = 0;
};

// The walk on a thread of its own and the files read on threads of their own, ahead of the
// writing on the calling thread. Each entry the walk meets is a slot, in the walk's order; a
// file's slot fills with its steps as a worker reads it, and the writing takes the steps of the
// oldest slots. A worker takes the oldest file not yet taken, with the small ones listed after it
// that fit one piece together, and reads them in order. The data read ahead stays within a byte
// bound, of which every slot but the oldest may hold all but one piece: the file being written
// always has room for its next piece, so the reading never waits for the writing that waits for
// it. The threads meet about once per file or piece: the walk hands its slots over a few at a
// time and a worker its steps when it next takes the lock, and each hands over what it holds
// before it waits; one wakes another only when that one waits for what it did.
class Ahead : public FileReading {
public:
    Ahead(const ArchiveOptions& options, const ParallelTreeReader::LeftOut& leftOut,
          unsigned readers, unsigned listers, size_t budget)
        : options(options),
          leftOut(leftOut),
          readers(readers),
          listers(listers),
          listingsAhead(2 * size_t{listers} + 2),
          budget(std::max(budget, 2 * kPiece)),
          entriesLeft(kListedAtOnce * listers) {}

    // Reads the tree and writes its steps; false, having done nothing, when no thread could be
    // started for the walk and one worker.
    bool Run(const FileLocation& directory, ConstByteRange prefix,
             const ParallelTreeReader::StepWriter& write) {
        // However the writing ends, the reading stops before what it uses goes.
        struct Joiner {
            Ahead& ahead;
            std::vector<std::thread> started;
            ~Joiner() {
                ahead.Stop();
                for (std::thread& thread : started) thread.join();
            }
        } joiner{*this, {}};
        for (unsigned i = 0; i < readers; ++i) {
            std::thread worker = TryStartThread([this] { Work(); });
            if (!worker.joinable()) break;
            joiner.started.push_back(std::move(worker));
        }
        if (joiner.started.empty()) return false;
        unsigned startedListers = 0;
        for (; startedListers < listers; ++startedListers) {
            std::thread lister = TryStartThread([this] { ListAhead(); });
            if (!lister.joinable()) break;
            joiner.started.push_back(std::move(lister));
        }
        listers = startedListers;
        WalkSink sink(*this);
        std::thread walker = TryStartThread([&] {
            Walk(options, leftOut, sink, *this).Run(directory, prefix);
            std::unique_lock<std::mutex> lock(mutex);
            HandOver(lock);
            walkEnded = true;
            if (writerWaiting) ready.notify_one();
            work.notify_all();
            listWork.notify_all();
        });
        if (!walker.joinable()) return false;
        joiner.started.push_back(std::move(walker));
        Write(write);
        return true;
    }

    void File(const FileLocation& location, ByteString name, Time time, HANDLE folder,
              uint64_t listedSize, const std::shared_ptr<Listing>& loop) override {
        auto slot = std::make_unique<Slot>();
        slot->location = location;
        slot->name = std::move(name);
        slot->time = time;
        slot->folder = folder;
        slot->listedSize = listedSize;
        slot->file = true;
        if (folder != nullptr) slot->loop = loop;
        AddSlot(std::move(slot));
    }

    // Each listing holds its folder open until the files read in it are opened: beyond those
    // being listed, at most kFoldersAhead are held, so that the open files stay few. The folder
    // is listed ahead when it was asked for (Look), else here.
    std::shared_ptr<Listing> List(const FileLocation& directory, bool passEntryFailures,
                                  const std::vector<Listing*>& path) override {
        std::unique_ptr<Listing> listing;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!path.empty()) listing = TakeListed(lock, path.back());
            const size_t depth = path.size();
            if (liveLoops >= depth + kFoldersAhead) {
                HandOver(lock);
                WaitForRoom(lock, [&] { return liveLoops < depth + kFoldersAhead; });
            }
            if (stopped.load()) throw ReadingStopped();
            ++liveLoops;
        }
        const auto gone = [this](Listing* loop) {
            const size_t granted = loop != nullptr ? loop->ListedCount() : 0;
            delete loop;
            std::lock_guard<std::mutex> lock(mutex);
            --liveLoops;
            entriesLeft += granted;
            if (roomWaiters != 0) room.notify_all();
        };
        if (!listing) {
            const size_t granted = Grant();
            try {
                listing = std::make_unique<Listing>(NextSerial());
                listing->Fill(directory, passEntryFailures, granted);
            } catch (...) {
                Return(granted);
                gone(nullptr);
                throw;
            }
            Return(granted - listing->ListedCount());
        }
        return std::shared_ptr<Listing>(listing.release(), gone);
    }

    // The folders the walk enters next, as far as the listings on its path hold them: the
    // nearest listingsAhead of them are listed ahead, nearest first; those no longer among
    // them are dropped.
    void Look(const std::vector<Listing*>& path, bool entered) override {
        if (listers == 0) return;
        std::vector<Wanted> wanted;
        for (size_t level = path.size(); level-- > 0 && wanted.size() < listingsAhead;) {
            const Listing& listing = *path[level];
            const size_t from = listing.Place() + (entered && level + 1 == path.size() ? 0 : 1);
            const std::vector<size_t>& folders = listing.Folders();
            for (auto it = std::lower_bound(folders.begin(), folders.end(), from);
                 it != folders.end() && wanted.size() < listingsAhead; ++it) {
                wanted.push_back(Wanted{listing.serial, *it, &listing.ListedAt(*it).Location()});
            }
        }
        std::vector<std::unique_ptr<Listing>> dropped;
        std::unique_lock<std::mutex> lock(mutex);
        for (auto it = prefetches.begin(); it != prefetches.end();) {
            Prefetch& prefetch = **it;
            const auto match = std::find_if(wanted.begin(), wanted.end(), [&](const Wanted& w) {
                return w.serial == prefetch.serial && w.place == prefetch.place;
            });
            if (match != wanted.end()) {
                prefetch.rank = static_cast<size_t>(match - wanted.begin());
                prefetch.abandoned = false;
                match->location = nullptr;  // asked for already
                ++it;
            } else if (prefetch.state == Prefetch::State::Listing) {
                prefetch.abandoned = true;
                ++it;
            } else {
                if (prefetch.listing) {
                    entriesLeft += prefetch.listing->ListedCount();
                    dropped.push_back(std::move(prefetch.listing));
                }
                it = prefetches.erase(it);
            }
        }
        bool added = false;
        for (size_t rank = 0; rank < wanted.size() && prefetches.size() < listingsAhead; ++rank) {
            if (wanted[rank].location == nullptr) continue;
            auto prefetch = std::make_unique<Prefetch>();
            prefetch->serial = wanted[rank].serial;
            prefetch->place = wanted[rank].place;
            prefetch->rank = rank;
            prefetch->location = *wanted[rank].location;
            prefetches.push_back(std::move(prefetch));
            added = true;
        }
        if (added && idleListers != 0) listWork.notify_all();
        lock.unlock();
        dropped.clear();  // closed outside the lock
    }

private:
    // A step with the memory its data is in.
    struct Held {
        TreeStep step;
        std::unique_ptr<uint8_t[]> buffer;
        size_t weight = 0;
    };
    struct Slot {
        std::deque<Held> steps;  // read and not yet taken by the writing
        bool done = false;       // no step will be added
        // A file to read.
        bool file = false;
        FileLocation location;
        ByteString name;
        Time time = 0;
        HANDLE folder = nullptr;
        uint64_t listedSize = 0;
        std::shared_ptr<Listing> loop;  // holds folder's handle open until the file is
    };

    // A folder to be listed ahead: the entry it is in a listing on the walk's path.
    struct Prefetch {
        enum class State : uint8_t { Waiting, Listing, Listed };
        uint64_t serial = 0;  // the listing's
        size_t place = 0;     // the entry's in it
        size_t rank = 0;      // 0 for the one the walk enters first
        FileLocation location;
        State state = State::Waiting;
        bool abandoned = false;  // no longer wanted while being listed
        std::unique_ptr<Listing> listing;
    };
    struct Wanted {
        uint64_t serial;
        size_t place;
        const FileLocation* location;
    };

    // The walk's own steps, each in a slot of its own.
    class WalkSink : public Sink {
    public:
        explicit WalkSink(Ahead& ahead) : ahead(ahead) {}
        bool Reserve(size_t, TreeStep&) override { return !ahead.stopped.load(); }
        void Put(TreeStep&& step) override {
            auto slot = std::make_unique<Slot>();
            slot->steps.push_back(Held{std::move(step), nullptr, 0});
            slot->done = true;
            ahead.AddSlot(std::move(slot));
        }

    private:
        Ahead& ahead;
    };

    // A worker's steps, held until it next takes the lock, their data within the bound.
    class WorkerSink : public Sink {
    public:
        explicit WorkerSink(Ahead& ahead) : ahead(ahead) {}
        void Start(Slot& file) { slot = &file; }
        bool Reserve(size_t bytes, TreeStep& step) override {
            if (bytes == 0) return !ahead.stopped.load();
            held.weight = bytes;
            if (bytes <= credit) {
                if (ahead.stopped.load()) return false;
                credit -= bytes;
                held.buffer.reset(new uint8_t[bytes]);
            } else {
                held.buffer = ahead.Claim(*this, bytes);
            }
            if (!held.buffer) return false;
            step.data = held.buffer.get();
            return true;
        }
        void Put(TreeStep&& step) override {
            held.step = std::move(step);
            steps.emplace_back(slot, std::move(held));
            held = Held();
        }
        void Opened() override { slot->loop.reset(); }
        void End() {
            Opened();  // also for a file never opened
            ended.push_back(slot);
        }
        // With the lock held: what the sink holds goes to the slots.
        void HandOver() {
            if (steps.empty() && ended.empty()) return;
            // Every slot held here is still queued: none is done before this hands it over.
            const Slot* front = ahead.slots.front().get();
            bool wake = false;
            for (auto& [to, step] : steps) {
                to->steps.push_back(std::move(step));
                wake = wake || to == front;
            }
            steps.clear();
            for (Slot* done : ended) {
                done->done = true;
                wake = wake || done == front;
            }
            ended.clear();
            if (wake && ahead.writerWaiting) ahead.ready.notify_one();
        }
        Slot& Current() const { return *slot; }
        // Bytes of the bound claimed for the files taken together, not yet reserved.
        size_t credit = 0;

    private:
        Ahead& ahead;
        Slot* slot = nullptr;
        Held held;
        std::vector<std::pair<Slot*, Held>> steps;
        std::vector<Slot*> ended;
    };

    // The writing has ended: every thread stops at its next step.
    void Stop() {
        std::lock_guard<std::mutex> lock(mutex);
        stopped.store(true);
        jobs.clear();
        room.notify_all();
        work.notify_all();
        listWork.notify_all();
        listedAhead.notify_all();
    }

    uint64_t NextSerial() { return serials.fetch_add(1) + 1; }

    // The entries a listing may list at once, taken from what is left of the bound.
    size_t Grant() {
        if (listers == 0) return 0;
        std::lock_guard<std::mutex> lock(mutex);
        const size_t granted = std::min(entriesLeft, kListedAtOnce);
        entriesLeft -= granted;
        return granted;
    }
    // Entries granted and not listed go back to the bound; a listing keeps what it holds until
    // it goes.
    void Return(size_t entries) {
        if (entries == 0) return;
        std::lock_guard<std::mutex> lock(mutex);
        entriesLeft += entries;
    }

    // With the lock held: the listing of the folder the parent's entry names, when it was listed
    // ahead, once it is; null when it is to be listed now.
    std::unique_ptr<Listing> TakeListed(std::unique_lock<std::mutex>& lock, const Listing* parent) {
        const auto found = std::find_if(prefetches.begin(), prefetches.end(), [&](const auto& p) {
            return p->serial == parent->serial && p->place == parent->Place() && !p->abandoned;
        });
        if (found == prefetches.end()) return nullptr;
        Prefetch* prefetch = found->get();
        if (prefetch->state == Prefetch::State::Listing) {
            ++listedWaiters;
            listedAhead.wait(
                lock, [&] { return stopped.load() || prefetch->state == Prefetch::State::Listed; });
            --listedWaiters;
            if (stopped.load()) throw ReadingStopped();
        }
        std::unique_ptr<Listing> listing = std::move(prefetch->listing);
        prefetches.erase(std::find_if(prefetches.begin(), prefetches.end(),
                                      [&](const auto& p) { return p.get() == prefetch; }));
        return listing;
    }

    // A lister: lists the nearest folder asked for and not yet taken, until the walk has ended
    // or the writing has.
    void ListAhead() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            Prefetch* next = nullptr;
            for (const std::unique_ptr<Prefetch>& prefetch : prefetches) {
                if (prefetch->state == Prefetch::State::Waiting &&
                    (next == nullptr || prefetch->rank < next->rank)) {
                    next = prefetch.get();
                }
            }
            if (next == nullptr) {
                if (stopped.load() || walkEnded) return;
                ++idleListers;
                listWork.wait(lock, [&] {
                    return stopped.load() || walkEnded ||
                           std::any_of(prefetches.begin(), prefetches.end(), [](const auto& p) {
                               return p->state == Prefetch::State::Waiting;
                           });
                });
                --idleListers;
                continue;
            }
            next->state = Prefetch::State::Listing;
            const size_t granted = std::min(entriesLeft, kListedAtOnce);
            entriesLeft -= granted;
            const FileLocation location = next->location;
            lock.unlock();
            std::unique_ptr<Listing> listing;
            try {
                listing = std::make_unique<Listing>(NextSerial());
                listing->Fill(location, options.keepGoing, granted);
            } catch (...) {
                listing.reset();  // the walk lists it itself
            }
            lock.lock();
            entriesLeft += granted - (listing ? listing->ListedCount() : 0);
            if (next->abandoned) {
                if (listing) entriesLeft += listing->ListedCount();
                prefetches.erase(std::find_if(prefetches.begin(), prefetches.end(),
                                              [&](const auto& p) { return p.get() == next; }));
                lock.unlock();
                listing.reset();
                lock.lock();
                continue;
            }
            // Without a listing (no memory for it) the walk lists the folder itself.
            next->listing = std::move(listing);
            next->state = Prefetch::State::Listed;
            if (listedWaiters != 0) listedAhead.notify_all();
        }
    }

    // Waits, with the lock held, until done() or the writing has ended.
    template <typename Done>
    void WaitForRoom(std::unique_lock<std::mutex>& lock, Done done) {
        ++roomWaiters;
        room.wait(lock, [&] { return stopped.load() || done(); });
        --roomWaiters;
    }

    // The walk's slot, handed over with the next few, or before the walk waits; raises
    // ReadingStopped once the writing has ended.
    void AddSlot(std::unique_ptr<Slot> slot) {
        if (stopped.load()) throw ReadingStopped();
        listed.push_back(std::move(slot));
        if (listed.size() < kHandOver) return;
        std::unique_lock<std::mutex> lock(mutex);
        HandOver(lock);
        if (stopped.load()) throw ReadingStopped();
    }

    // With the lock held: the walk's slots go to the writing, and its files to the workers,
    // once there is room for them.
    void HandOver(std::unique_lock<std::mutex>& lock) {
        if (listed.empty()) return;
        if (slots.size() + listed.size() > kAheadEntries) {
            WaitForRoom(lock, [&] { return slots.size() + listed.size() <= kAheadEntries; });
        }
        if (stopped.load()) {
            // Dropped outside the lock: a slot's listing, when it goes, takes the lock.
            std::vector<std::unique_ptr<Slot>> dropped = std::move(listed);
            listed.clear();
            lock.unlock();
            dropped.clear();
            lock.lock();
            return;
        }
        const bool wasEmpty = slots.empty();
        size_t files = 0;
        for (std::unique_ptr<Slot>& slot : listed) {
            if (slot->file) {
                jobs.push_back(slot.get());
                ++files;
            }
            slots.push_back(std::move(slot));
        }
        listed.clear();
        if (files != 0 && idleWorkers != 0) work.notify_one();
        if (wasEmpty && writerWaiting) ready.notify_one();
    }

    // Memory for a piece of the worker's file, once the bound has room; null once the writing
    // has ended. What the worker holds is handed over first.
    std::unique_ptr<uint8_t[]> Claim(WorkerSink& sink, size_t bytes) {
        std::unique_lock<std::mutex> lock(mutex);
        sink.HandOver();
        const auto fits = [&] {
            const size_t limit = slots.front().get() == &sink.Current() ? budget : budget - kPiece;
            return heldBytes + bytes <= limit;
        };
        if (!fits()) WaitForRoom(lock, fits);
        if (stopped.load()) return nullptr;
        heldBytes += bytes;
        if (bytes == kPiece && !spare.empty()) {
            std::unique_ptr<uint8_t[]> buffer = std::move(spare.back());
            spare.pop_back();
            return buffer;
        }
        lock.unlock();
        return std::unique_ptr<uint8_t[]>(new uint8_t[bytes]);
    }

    // A worker: takes the oldest files not yet taken and reads them, until the walk has ended
    // and no file is left, or the writing has ended. Small files taken together have their
    // listed sizes claimed of the bound at once, as long as that fits.
    void Work() {
        WorkerSink sink(*this);
        std::vector<Slot*> taken;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            sink.HandOver();
            if (sink.credit != 0) {
                heldBytes -= std::exchange(sink.credit, 0);
                if (roomWaiters != 0) room.notify_all();
            }
            if (jobs.empty()) {
                if (stopped.load() || walkEnded) return;
                ++idleWorkers;
                work.wait(lock, [&] { return stopped.load() || walkEnded || !jobs.empty(); });
                --idleWorkers;
                continue;
            }
            // Small files one after another, a piece's worth together.
            const size_t limit = slots.front().get() == jobs.front() ? budget : budget - kPiece;
            uint64_t bytes = 0;
            do {
                bytes += jobs.front()->listedSize;
                taken.push_back(jobs.front());
                jobs.pop_front();
            } while (!jobs.empty() && taken.size() < kTakenTogether &&
                     bytes + jobs.front()->listedSize <= kPiece);
            if (bytes <= kPiece && heldBytes + bytes <= limit) {
                heldBytes += bytes;
                sink.credit = static_cast<size_t>(bytes);
            }
            // Another worker for the files left.
            if (!jobs.empty() && idleWorkers != 0) work.notify_one();
            lock.unlock();
            for (Slot* slot : taken) Read(sink, *slot);
            taken.clear();
            lock.lock();
        }
    }

    // One file, its failure as its last step.
    void Read(WorkerSink& sink, Slot& slot) {
        sink.Start(slot);
        EntrySteps steps(options, sink);
        try {
            if (stopped.load()) throw ReadingStopped();
            steps.File(slot.location, std::move(slot.name), slot.time, slot.folder, false);
        } catch (const ReadingStopped&) {
        } catch (...) {
            steps.Failure(std::current_exception());
        }
        sink.End();
    }

    // Writes the steps of the oldest slots as they come, until the walk has ended and every slot
    // is written.
    void Write(const ParallelTreeReader::StepWriter& write) {
        std::vector<Held> batch;
        std::unique_lock<std::mutex> lock(mutex);
        const auto ready = [&] {
            return slots.empty() ? walkEnded : !slots.front()->steps.empty() || slots.front()->done;
        };
        for (;;) {
            if (!ready()) {
                writerWaiting = true;
                this->ready.wait(lock, ready);
                writerWaiting = false;
            }
            if (slots.empty()) return;
            // Every step ready, up to the first slot still being read.
            while (!slots.empty() && batch.size() < 256) {
                Slot& front = *slots.front();
                for (Held& held : front.steps) batch.push_back(std::move(held));
                front.steps.clear();
                if (!front.done) break;
                slots.pop_front();  // the next one may now take the whole bound
            }
            if (roomWaiters != 0) room.notify_all();
            lock.unlock();
            for (Held& held : batch) write(held.step);
            lock.lock();
            for (Held& held : batch) {
                heldBytes -= held.weight;
                if (held.weight == kPiece && spare.size() < budget / kPiece) {
                    spare.push_back(std::move(held.buffer));
                }
            }
            batch.clear();
            if (roomWaiters != 0) room.notify_all();
        }
    }

    // The walk's slots handed over at once, and the small files a worker takes at most.
    static constexpr size_t kHandOver = 32;
    static constexpr size_t kTakenTogether = 16;
    static constexpr size_t kFoldersAhead = 256;
    // The entries one listing lists at once at most; all listings together list as many per
    // lister.
    static constexpr size_t kListedAtOnce = 1024;

    const ArchiveOptions& options;
    const ParallelTreeReader::LeftOut& leftOut;
    const unsigned readers;
    unsigned listers;  // those started
    const size_t listingsAhead;
    const size_t budget;
    std::mutex mutex;
    std::condition_variable ready;  // the writing: a step or a slot's end, the walk's end
    std::condition_variable room;   // the reading: room for slots or for data, or stopped
    std::condition_variable work;   // the workers: a file to read, the walk's end, stopped
    size_t roomWaiters = 0;
    size_t liveLoops = 0;                 // listings alive, the walk's own and those slots hold
    std::condition_variable listWork;     // the listers: a folder to list, the walk's end, stopped
    std::condition_variable listedAhead;  // the walk: a folder it waits for is listed, or stopped
    std::vector<std::unique_ptr<Prefetch>> prefetches;  // at most listingsAhead
    size_t entriesLeft;                                 // of the bound on entries listed at once
    size_t idleListers = 0;
    size_t listedWaiters = 0;
    std::atomic<uint64_t> serials{0};
    std::vector<std::unique_ptr<Slot>> listed;  // the walk's, not yet handed over
    std::deque<std::unique_ptr<Slot>> slots;
    std::deque<Slot*> jobs;                         // files handed over and not yet taken
    std::vector<std::unique_ptr<uint8_t[]>> spare;  // pieces written, whose memory serves again
    size_t heldBytes = 0;
    size_t idleWorkers = 0;
    bool writerWaiting = false;
    bool walkEnded = false;
    std::atomic<bool> stopped{false};
};

}  // namespace

ParallelTreeReader::ParallelTreeReader(const ArchiveOptions& options, LeftOut leftOut)
    : options(options), leftOut(std::move(leftOut)) {}

unsigned ParallelTreeReader::Readers(unsigned threads) {
    return std::clamp(threads / 4, 1u, 4u);
}

unsigned ParallelTreeReader::Listers(unsigned threads) {
    return threads < 8 ? 0 : std::clamp(threads / 5, 1u, 4u);
}

size_t ParallelTreeReader::AheadBytes(const StreamSettings& settings) {
    return std::max(settings.StreamsBudget() / 8, size_t{2} << 20);
}

void ParallelTreeReader::ReadTree(const FileLocation& directory, ConstByteRange prefix,
                                  const StepWriter& write) {
    const unsigned threads = options.streams.threads;
    if (threads > 1) {
        Ahead ahead(options, leftOut, Readers(threads), Listers(threads),
                    AheadBytes(options.streams));
        if (ahead.Run(directory, prefix, write)) return;
    }
    DirectSink sink(options, write);
    Walk(options, leftOut, sink, sink).Run(directory, prefix);
}

void ParallelTreeReader::ReadFile(const FileLocation& location, ConstByteRange name, Time time,
                                  const StepWriter& write) {
    DirectSink sink(options, write);
    EntrySteps(options, sink).File(location, ByteString(name), time, nullptr, true);
}
