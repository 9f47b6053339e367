#include "archive/archive_writer.h"

#include "fs/file_errors.h"
#include "fs/file_item.h"
#include "fs/file_loop.h"
#include "streams/file_reader.h"

namespace {

// Passes a file's data on and tells the progress how much went.
class ReportingReceiver : public DataReceiver {
public:
    ReportingReceiver(DataReceiver& target, Progress& progress)
        : target(target), progress(progress) {}
    void Start() override { target.Start(); }
    void Receive(const uint8_t* begin, const uint8_t* end) override {
        target.Receive(begin, end);
        progress.Data(static_cast<uint64_t>(end - begin));
    }
    void Finish() override { target.Finish(); }

private:
    DataReceiver& target;
    Progress& progress;
};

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

ArchiveWriter::ArchiveWriter(WindowsPlatform::FileWritingPath& file, bool plain, bool wideLengths,
                             bool utf8Names)
    : lengthLimit(wideLengths ? 0xFFFFFFFFFFFFFFFFull : 0x00000000FFFFFFFFull),
      utf8Names(utf8Names) {
    if (plain) {
        active = &plainSink.SetFile(file, 0);
    } else {
        active = &container.SetFile(file, 0);
    }
    active->Start();
}

void ArchiveWriter::AddItem(const FileLocation& location, ConstByteRange name, Time time) {
    FileItem item;
    item.Query(location);
    item.EnsureValid();
    if (item.IsDirectory()) {
        AddDirectory(name, time);
        return;
    }
    // Measured once: exactly this many bytes follow the header, whatever the file does next.
    uint64_t length;
    {
        WindowsPlatform::FileReadingPath file(location);
        length = file.Size();
        file.Close();
    }
    DataAppender& data = AddFileHeader(name, time, length);
    if (progress == nullptr) {
        CopyFileInto(location, data, length);
    } else {
        ReportingReceiver reporting(data, *progress);
        CopyFileInto(location, reporting, length);
    }
}

void ArchiveWriter::AddDirectory(ConstByteRange name, Time time) {
    if (name.IsEmpty()) throw ArchiveWriterError();
    ByteString stored(name);
    stored.Append('/');
    WriteRecordHeader(*active, stored.Range(), time, 0);
    if (progress != nullptr) progress->Entry(true);
}

DataAppender& ArchiveWriter::AddFileHeader(ConstByteRange name, Time time, uint64_t length) {
    if (length >= lengthLimit) throw ArchiveWriterFileTooBigError();
    if (name.IsEmpty()) throw ArchiveWriterError();
    WriteRecordHeader(*active, name, time, length);
    if (progress != nullptr) progress->Entry(false);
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
    for (FileLoop loop(directory); loop.IsInitialized() && !loop.IsDone(); loop.Next()) {
        const FileItem& entry = loop.Current();
        ByteString name(prefix);
        name.Append(entry.FoundName().Range());
        if (entry.IsDirectory()) {
            writer.AddDirectory(name.Range(), entry.LastWriteTime());
            name.Append('/');
            AddTree(writer, entry.Location(), name.Range());
        } else if (writer.skipped.empty() || !writer.IsSkipped(entry)) {
            writer.AddItem(entry.Location(), name.Range(), entry.LastWriteTime());
        }
    }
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
