#include "archive/archive_check.h"

#include "archive/path_kinds.h"
#include "archive/record_walk.h"
#include "fs/file_errors.h"
#include "fs/open_file.h"
#include "streams/file_reader.h"
#include "text/transcode.h"

namespace {

using Kind = PathKinds::Kind;

// Where extraction puts the entries, as far as the archive alone decides it: a path stored as a
// file and as a folder (either order, or a file where a later entry needs a folder above it)
// fails extraction whatever the target holds, with the failure checked here as extraction meets
// it.
class Placement {
public:
    explicit Placement(const FileLocation& target) : targetLength(target.Text().Length()) {}

    // As MakeDirectories: a known file at the path or above it fails.
    void Folder(const FileLocation& path) {
        if (path.Text().Length() == targetLength) return;
        const Kind kind = kinds.Get(path.Range());
        if (kind == Kind::File) throw FileFoundError(path, 0);
        if (kind == Kind::Folder) return;
        const ConstByteRange file = FileAbove(path.Range());
        if (!file.IsEmpty()) throw FileFoundError(FileLocation(file), 0);
        kinds.Set(path.Range(), Kind::Folder);
    }

    // As opening the file for writing: the target itself or a folder cannot be opened so, and a
    // file above it leaves no folder for it.
    void File(const FileLocation& path) {
        if (path.Text().Length() == targetLength) RaiseHandleError(path, ERROR_ACCESS_DENIED);
        if (!FileAbove(path.Range()).IsEmpty()) RaiseHandleError(path, ERROR_PATH_NOT_FOUND);
        const Kind kind = kinds.Get(path.Range());
        if (kind == Kind::Folder) RaiseHandleError(path, ERROR_ACCESS_DENIED);
        // A file stored twice is written twice; the later one stays.
        if (kind == Kind::None) kinds.Set(path.Range(), Kind::File);
    }

private:
    // Records the folders above path (below the target) as folders, up to the first one known
    // to be a folder; returns the nearest one known as a file instead, else an empty range.
    ConstByteRange FileAbove(ConstByteRange path) {
        // JoinRelative puts a backslash before every component it adds to the target.
        const uint8_t* const top = path.begin + targetLength;
        for (const uint8_t* end = path.end;;) {
            do {
                --end;
            } while (end > top && *end != '\\');
            if (end <= top) return {};
            const ConstByteRange folder(path.begin, end);
            const Kind kind = kinds.Get(folder);
            if (kind == Kind::Folder) return {};
            if (kind == Kind::File) return folder;
            kinds.Set(folder, Kind::Folder);
        }
    }

    size_t targetLength;
    PathKinds kinds;
};

// Each entry placed as into an empty current folder, so that a failure names the path that an
// extraction into "." would name.
class Check : public EntryVisitor {
public:
    explicit Check(const ArchiveOptions& options)
        : target(ByteString(".")), placement(target), options(options) {}

    void Folder(const RecordHeader& header) override {
        placement.Folder(Path(header));
        Done(header);
    }
    void File(const RecordHeader& header, RecordSource& source) override {
        placement.File(Path(header));
        source.SkipData(header);
        Done(header);
    }

private:
    FileLocation Path(const RecordHeader& header) const {
        FileLocation path = JoinRelative(target, header.name.Range());
        // Extraction's first use of the path turns it into UTF-16, refusing what is not UTF-8.
        TranscodeU8ToU16(path.Range());
        return path;
    }
    void Done(const RecordHeader& header) {
        if (options.report != nullptr) options.report->Done(header.name.Range());
    }

    const FileLocation target;
    Placement placement;
    const ArchiveOptions& options;
};

}  // namespace

uint64_t CheckArchive(const FileLocation& archive, const ArchiveOptions& options) {
    WindowsPlatform::FileReadingPath file(archive);
    FileReader reader(file, 0);
    const uint64_t after = CheckRecords(reader, options);
    file.Close();
    return after;
}

uint64_t CheckRecords(DataReader& reader, const ArchiveOptions& options) {
    RecordSource source(reader, 0, options.streams, options.progress);
    Check check(options);
    WalkRecords(source, options, check);
    return source.BytesAfterEnd();
}
