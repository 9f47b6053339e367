#include "archive/archive_writer.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "concurrency/batch_queue.h"
#include "concurrency/thread_start.h"
#include "errors/exception_pl.h"
#include "fs/file_errors.h"
#include "fs/file_item.h"
#include "fs/file_loop.h"
#include "fs/file_version.h"
#include "streams/file_reader.h"

struct ArchiveWriter::TreeStep {
    // A directory record; a file's header with its first piece of data; a further piece; the
    // failure that ended the reading, to be raised where the writing reaches it. With keepGoing:
    // an entry left out for its failure; the rest of a file's length, as zeros, after its failure
    // or after it shrank. With treeWarnings: a file that changed while it was read; an entry gone
    // when its turn came.
    enum class Kind : uint8_t {
        Directory,
        File,
        Data,
        Failure,
        Skipped,
        Padded,
        Changed,
        Vanished
    };
    Kind kind = Kind::Data;
    ByteString name;
    Time time = 0;
    uint64_t length = 0;      // File: the whole file's; Padded: the zeros'
    uint8_t* data = nullptr;  // the sink's memory, held until the step is written
    size_t size = 0;          // bytes read into data
    size_t weight = 0;        // what the sink counts for the step
    std::exception_ptr failure;
};

namespace {

// The most one read asks for; a smaller file is read whole with one call.
constexpr size_t kPiece = 256 * 1024;
// What the reading thread may hold ahead of the writing, in bytes of data (the ring it reads
// into) and in steps, and what it hands over at once.
constexpr size_t kAheadBytes = 2 * 1024 * 1024;
constexpr size_t kAheadSteps = 1024;
constexpr size_t kBatchBytes = 512 * 1024;
constexpr size_t kBatchSteps = 64;

// The writing has ended: the reading goes no further.
struct ReadingStopped {};

// Whether a failed look at an entry (its last error) says that nothing is there any more.
bool IsGone(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

bool SameIgnoringAsciiCase(ConstByteRange a, ConstByteRange b) {
    if (a.Length() != b.Length()) return false;
    for (size_t i = 0; i < a.Length(); ++i) {
        uint8_t x = a.begin[i], y = b.begin[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<uint8_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// Where the reading of a tree puts its steps, in order.
class ArchiveWriter::StepSink {
public:
    virtual ~StepSink() = default;
    // Room for one more step and memory for its `bytes` of data, which stays the step's until
    // it is written; false once the writing has ended.
    virtual bool Reserve(size_t bytes, TreeStep& step) = 0;
    virtual void Put(TreeStep&& step) = 0;
};

// Each step written at once, on the reading thread, from one buffer; the writer's failures pass
// through.
class ArchiveWriter::DirectSink : public StepSink {
public:
    explicit DirectSink(ArchiveWriter& writer) : writer(writer) {}
    bool Reserve(size_t bytes, TreeStep& step) override {
        if (bytes > capacity) {
            buffer.reset(new uint8_t[bytes]);
            capacity = bytes;
        }
        step.data = buffer.get();
        return true;
    }
    void Put(TreeStep&& step) override { writer.Write(step); }

private:
    ArchiveWriter& writer;
    std::unique_ptr<uint8_t[]> buffer;
    size_t capacity = 0;
};

// Steps queued for the writing thread, their data in a ring that the writing frees in order. A
// piece that would run past the ring's end starts at its beginning, and the step also counts the
// bytes skipped at the end, so that the queue's bound on weight keeps the ring from overrunning
// what is not yet written.
class ArchiveWriter::QueueSink : public StepSink {
public:
    explicit QueueSink(BatchQueue<TreeStep>& queue)
        : queue(queue), ring(new uint8_t[kAheadBytes]) {}
    bool Reserve(size_t bytes, TreeStep& step) override {
        const size_t at = static_cast<size_t>(head % kAheadBytes);
        const size_t skipped = at + bytes > kAheadBytes ? kAheadBytes - at : 0;
        if (!queue.Reserve(skipped + bytes)) return false;
        head += skipped + bytes;
        step.data = ring.get() + (skipped != 0 ? 0 : at);
        step.weight = skipped + bytes;
        return true;
    }
    void Put(TreeStep&& step) override { queue.Push(std::move(step)); }

private:
    BatchQueue<TreeStep>& queue;
    std::unique_ptr<uint8_t[]> ring;
    uint64_t head = 0;  // bytes handed out, skipped ones included
};

// Lists a tree and opens and reads its files, depth first, as steps for the writer. Touches
// nothing of the writer but its skipped files, which do not change while it runs.
class ArchiveWriter::TreeReading {
public:
    TreeReading(const ArchiveWriter& writer, StepSink& sink) : writer(writer), sink(sink) {}

    // Reads the tree; a failure becomes the last step.
    void Run(const FileLocation& directory, ConstByteRange prefix) {
        try {
            FileIdentity identity;
            if (ReadFolderIdentity(directory, identity)) above.push_back(identity);
            Tree(directory, prefix);
        } catch (const ReadingStopped&) {
        } catch (...) {
            TreeStep step;
            step.kind = TreeStep::Kind::Failure;
            step.failure = std::current_exception();
            if (sink.Reserve(0, step)) sink.Put(std::move(step));
        }
    }

    // A file opened once: its size through the handle, its data in pieces of up to kPiece.
    // folder, when not null, is a handle of the folder that holds it (FileLoop::Folder), to open
    // it there without walking its whole path again; it need not hold it any more.
    void File(const FileLocation& location, ByteString name, Time time, HANDLE folder = nullptr) {
        std::optional<WindowsPlatform::FileReadingPath> file;
        try {
            try {
                file.emplace();
                file->OpenForReadingInside(folder, location);
            } catch (const DebuggableException&) {
                // Whatever stands there now is looked at as a single item is, for the same
                // outcome: gone, a directory, or a file whose open fails again with its own error.
                FileItem item;
                if (!item.Query(location) && IsGone(GetLastError())) {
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
            if (!writer.options.keepGoing) throw;
            Skip(std::move(name), std::current_exception());
            return;
        }
        const uint64_t length = file->Size();
        // Looked at again after the last byte: a file that changed meanwhile is no copy of any
        // one state of it.
        FileVersion opened;
        const bool watched = ReadFileVersion(file->Handle(), opened);
        const bool warn = writer.options.treeWarnings;
        uint64_t left = length;
        TreeStep step;
        step.kind = TreeStep::Kind::File;
        // The step takes the name; the padding and the warnings may still need it.
        const ByteString kept = writer.options.keepGoing || warn ? name : ByteString();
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
            if (failure && writer.options.keepGoing) {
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

    // The folder's entries below it, depth first, each under prefix and its name.
    void Tree(const FileLocation& directory, ConstByteRange prefix) {
        const bool keepGoing = writer.options.keepGoing;
        try {
            for (FileLoop loop(directory, {}, keepGoing); loop.IsInitialized() && !loop.IsDone();
                 loop.Next()) {
                Entry(loop, prefix);
            }
        } catch (const ReadingStopped&) {
            throw;
        } catch (...) {
            // A folder whose listing failed: what was listed of it stays stored.
            if (!keepGoing) throw;
            Skip(ByteString(prefix), std::current_exception());
        }
    }

    // Whether the options leave out the entry stored under name (a folder's ends with "/").
    bool Excluded(ConstByteRange name) const {
        return writer.options.filter != nullptr && writer.options.filter->Excluded(name);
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

private:
    void Entry(FileLoop& loop, ConstByteRange prefix) {
        ByteString name(prefix);
        if (std::exception_ptr failure = loop.EntryFailure()) {
            name.Append(loop.EntryFailureName());
            Skip(std::move(name), std::move(failure));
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
                Vanish(name);
                return;
            }
            if (known && std::find(above.begin(), above.end(), identity) != above.end()) {
                FileIOError loop(entry.Location(), ERROR_CANT_RESOLVE_FILENAME);
                if (!writer.options.keepGoing) throw loop;
                Skip(std::move(name), std::make_exception_ptr(loop));
                return;
            }
            Directory(std::move(name), entry.LastWriteTime());
            if (known) above.push_back(identity);
            Tree(entry.Location(), below.Range());
            if (known) above.pop_back();
        } else if (!Excluded(name.Range()) &&
                   (writer.skipped.empty() || !writer.IsSkipped(entry))) {
            // A link is followed, as by its path; anything else is opened where it was found.
            const bool link = (entry.Attributes() & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
            File(entry.Location(), std::move(name), entry.LastWriteTime(),
                 link ? nullptr : loop.Folder());
        }
    }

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

    // An entry listed but gone when its turn came: left out, with treeWarnings reported.
    void Vanish(const ByteString& name) {
        if (writer.options.treeWarnings) Warning(TreeStep::Kind::Vanished, name);
    }

    // A warning on the entry, reported where the writing reaches it.
    void Warning(TreeStep::Kind kind, const ByteString& name) {
        TreeStep step;
        if (!sink.Reserve(0, step)) throw ReadingStopped();
        step.kind = kind;
        step.name = name;
        sink.Put(std::move(step));
    }

    void Directory(ByteString name, Time time) {
        TreeStep step;
        if (!sink.Reserve(0, step)) throw ReadingStopped();
        step.kind = TreeStep::Kind::Directory;
        step.name = std::move(name);
        step.time = time;
        sink.Put(std::move(step));
    }

    const ArchiveWriter& writer;
    StepSink& sink;
    // The identities of the folders on the path being read, the tree's own first (each one that
    // could be read).
    std::vector<FileIdentity> above;
};

ArchiveWriter::ArchiveWriter(WindowsPlatform::FileWritingPath& file, bool plain, bool wideLengths,
                             bool utf8Names, const ArchiveOptions& options)
    : lengthLimit(wideLengths ? 0xFFFFFFFFFFFFFFFFull : 0x00000000FFFFFFFFull),
      utf8Names(utf8Names),
      readAhead(options.streams.threads > 1),
      options(options) {
    if (plain) {
        active = &plainSink.SetFile(file, 0);
    } else {
        container.SetLevel(options.level);
        container.SetSettings(options.streams);
        active = &container.SetFile(file, 0);
    }
    active->Start();
}

const ArchiveOptions& ArchiveWriter::DefaultOptions() {
    static const ArchiveOptions defaults;
    return defaults;
}

void ArchiveWriter::AddItem(const FileLocation& location, ConstByteRange name, Time time) {
    FileItem item;
    item.Query(location);
    item.EnsureValid();
    if (item.IsDirectory()) {
        AddDirectory(name, time);
        return;
    }
    // Measured once, through the handle it is read with: exactly this many bytes follow the
    // header, whatever the file does next.
    DirectSink sink(*this);
    TreeReading(*this, sink).File(location, ByteString(name), time);
}

void ArchiveWriter::Write(TreeStep& step) {
    if (step.kind != TreeStep::Kind::Data && step.kind != TreeStep::Kind::Padded &&
        step.kind != TreeStep::Kind::Changed) {
        droppingFile = false;
    }
    // A record that cannot hold the entry: with keepGoing the entry is left out, and the data
    // steps of a file with it.
    const auto begun = [&](auto begin) {
        try {
            begin();
            return true;
        } catch (const ArchiveWriterError&) {
            if (!options.keepGoing) throw;
            step.failure = std::current_exception();
            Report(step);
            droppingFile = true;
            return false;
        }
    };
    switch (step.kind) {
        case TreeStep::Kind::Directory:
            begun([&] { AddDirectory(step.name.Range(), step.time); });
            return;
        case TreeStep::Kind::File:
            if (begun([&] { AddFileHeader(step.name.Range(), step.time, step.length); })) {
                ReceiveData(step.data, step.data + step.size);
            }
            return;
        case TreeStep::Kind::Data:
            if (!droppingFile) ReceiveData(step.data, step.data + step.size);
            return;
        case TreeStep::Kind::Failure:
            std::rethrow_exception(step.failure);
        case TreeStep::Kind::Skipped:
            Report(step);
            return;
        case TreeStep::Kind::Padded:
            if (droppingFile) return;
            static const uint8_t kZeros[64 * 1024] = {};
            for (uint64_t left = step.length; left != 0;) {
                const size_t take =
                    left < sizeof kZeros ? static_cast<size_t>(left) : sizeof kZeros;
                ReceiveData(kZeros, kZeros + take);
                left -= take;
            }
            if (step.failure) Report(step);
            return;
        case TreeStep::Kind::Vanished:
            if (options.report != nullptr) options.report->Vanished(step.name.Range());
            return;
        case TreeStep::Kind::Changed:
            // A file whose header was refused is reported as left out, not as changed.
            if (!droppingFile && options.report != nullptr)
                options.report->Changed(step.name.Range());
            return;
    }
}

void ArchiveWriter::Report(const TreeStep& step) {
    if (options.report == nullptr) return;
    try {
        std::rethrow_exception(step.failure);
    } catch (const std::exception& reason) {
        if (step.kind == TreeStep::Kind::Padded) {
            options.report->Padded(step.name.Range(), reason);
        } else {
            options.report->Skipped(step.name.Range(), reason);
        }
    } catch (...) {
        options.report->Skipped(step.name.Range(), ExceptionPL("Unknown exception.\n"));
    }
}

void ArchiveWriter::ReceiveData(const uint8_t* begin, const uint8_t* end) {
    if (begin == end) return;
    appender.Receive(begin, end);
    if (progress != nullptr) progress->Data(static_cast<uint64_t>(end - begin));
}

void ArchiveWriter::AddDirectory(ConstByteRange name, Time time) {
    if (name.IsEmpty()) throw ArchiveWriterError();
    ByteString stored(name);
    stored.Append('/');
    WriteRecordHeader(*active, stored.Range(), time, 0);
    if (progress != nullptr) progress->Entry(true);
    if (options.report != nullptr) options.report->Done(stored.Range());
}

DataAppender& ArchiveWriter::AddFileHeader(ConstByteRange name, Time time, uint64_t length) {
    if (length >= lengthLimit) throw ArchiveWriterFileTooBigError();
    if (name.IsEmpty()) throw ArchiveWriterError();
    WriteRecordHeader(*active, name, time, length);
    if (progress != nullptr) progress->Entry(false);
    if (options.report != nullptr) options.report->Done(name);
    return appender.SetTarget(*active);
}

void ArchiveWriter::Finish() {
    const uint8_t underscore = '_';
    const uint8_t zero = 0;
    active->Receive(&underscore, &underscore + 1);
    active->Receive(&zero, &zero + 1);
    active->Finish();
}

void ArchiveWriter::SkipFile(const FileIdentity& identity, ConstByteRange name,
                             std::optional<uint64_t> size) {
    skipped.push_back({identity, ByteString(name), size});
}

bool ArchiveWriter::IsSkipped(const FileItem& entry) const {
    // Most entries resemble no skipped file and cost no extra open.
    bool identityRead = false;
    FileIdentity identity;
    for (const Skipped& skip : skipped) {
        if (skip.size != entry.Size() &&
            !SameIgnoringAsciiCase(skip.name.Range(), entry.FoundName().Range())) {
            continue;
        }
        if (!identityRead) {
            // An entry whose identity cannot be read is stored or refused as any other.
            if (!ReadFileIdentity(entry.Location(), identity)) return false;
            identityRead = true;
        }
        if (identity == skip.identity) return true;
    }
    return false;
}

void ArchiveWriter::AddTree(ArchiveWriter& writer, const FileLocation& directory,
                            ConstByteRange prefix) {
    if (writer.readAhead) {
        BatchQueue<TreeStep> queue(kAheadSteps, kAheadBytes, kBatchSteps, kBatchBytes);
        QueueSink sink(queue);
        TreeReading reading(writer, sink);
        std::thread thread = TryStartThread([&] {
            reading.Run(directory, prefix);
            queue.Close();
        });
        if (thread.joinable()) {
            // However the writing ends, the reading stops before what it uses goes.
            struct Joiner {
                BatchQueue<TreeStep>& queue;
                std::thread& thread;
                ~Joiner() {
                    queue.Stop();
                    thread.join();
                }
            } joiner{queue, thread};
            TreeStep step;
            while (queue.Pop(step)) {
                writer.Write(step);
                queue.Release(step.weight);
            }
            return;
        }
    }
    DirectSink sink(writer);
    TreeReading(writer, sink).Run(directory, prefix);
}

void ArchiveWriter::CopyFileInto(const FileLocation& location, DataReceiver& sink,
                                 uint64_t length) {
    sink.Start();
    WindowsPlatform::FileReadingPath file(location);
    uint8_t buffer[4096];
    FileReadingLoop loop(buffer, buffer + sizeof buffer, file, 0);
    if (loop.Remaining() < length) throw EndOfFileError(location, ERROR_HANDLE_EOF);
    for (uint64_t left = length; left != 0;) {
        const ConstByteRange chunk = loop.Chunk();
        const size_t take = chunk.Length() < left ? chunk.Length() : static_cast<size_t>(left);
        sink.Receive(chunk.begin, chunk.begin + take);
        left -= take;
        if (left != 0) loop.Next();
    }
    file.Close();
    sink.Finish();
}
