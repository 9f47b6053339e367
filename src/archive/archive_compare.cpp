/*
 * Walks an archive's records and checks each entry against the path it maps to below a folder,
 * counting and reporting those that differ. WalkRecords drives the visitor, which looks up the
 * path's attributes first and opens a file only when its kind, length and time all agree. The
 * record's data is then pushed through a receiver that pulls the same number of bytes from the
 * disk. Each file's data must be skipped or copied before the visitor returns, since all records
 * share one source.
 */
#include "archive/archive_compare.h"

#include <cstring>
#include <memory>
#include <optional>

#include "archive/record_walk.h"
#include "fs/file_item.h"
#include "fs/open_file.h"
#include "streams/file_reader.h"
#include "time/time_conversion.h"
#include "time/time_parser.h"

namespace {

// Compares the bytes it receives with those read from the disk, in step.
class DiskComparison : public DataReceiver {
public:
    DiskComparison(DataReader& disk, uint8_t* room) : disk(disk), room(room) {}

    bool Differs() const { return differs; }

    void Start() override {}
    // The disk may return fewer bytes than asked, so only what came is compared: with 10 bytes
    // here and a read of 6, those 6 are compared and the loop goes round for the other 4. After a
    // mismatch the loop no longer runs, so the disk is left alone while the archive's data still
    // streams through.
    void Receive(const uint8_t* begin, const uint8_t* end) override {
        while (!differs && begin < end) {
            ByteRange read(room, room + std::min<size_t>(end - begin, RecordSource::kPieceSize));
            disk.ReadSome(read);
            const size_t count = static_cast<size_t>(read.begin - room);
            // The file ended before its stored length: it shrank since it was looked at.
            differs = count == 0 || std::memcmp(room, begin, count) != 0;
            begin += count;
        }
    }
    void Finish() override {}

private:
    DataReader& disk;
    uint8_t* room;
    bool differs = false;
};

class Comparison : public EntryVisitor {
public:
    Comparison(const FileLocation& directory, DifferenceReport& differences,
               const ArchiveOptions& options)
        : directory(directory), differences(differences), options(options) {}

    uint64_t Count() const { return count; }

    void Folder(const RecordHeader& header) override {
        // A lone "/" names the folder itself.
        if (header.nameSize != 1) {
            FileItem item;
            if (!item.Query(Path(header))) {
                Report(header, Difference::Missing);
            } else if (!item.IsDirectory()) {
                Report(header, Difference::NotAFolder);
            }
        }
        Done(header);
    }

    void File(const RecordHeader& header, RecordSource& source) override {
        const FileLocation path = Path(header);
        FileItem item;
        // Stays empty while kind, length and time agree; only then is the data compared. A disk
        // time of 12:00:03 is cut to 12:00:02 and matches a stored 12:00:02.
        std::optional<Difference> found;
        if (!item.Query(path)) {
            found = Difference::Missing;
        } else if (item.IsDirectory()) {
            found = Difference::NotAFile;
        } else if (item.Size() != header.length) {
            found = Difference::Size;
        } else if (const std::optional<Time> stored = header.EvenSecondTime();
                   stored && TruncateToEvenSecond(item.LastWriteTime()) != *stored) {
            found = Difference::Time;
        }
        if (found) {
            // The data is passed over but still consumed, so that the source stands at the next
            // record.
            source.SkipData(header);
            Report(header, *found);
        } else if (CompareData(header, source, path)) {
            Report(header, Difference::Contents);
        }
        Done(header);
    }

private:
    // Whether the file's bytes differ from the record's.
    bool CompareData(const RecordHeader& header, RecordSource& source, const FileLocation& path) {
        if (!room) room.reset(new uint8_t[RecordSource::kPieceSize]);
        WindowsPlatform::FileReadingPath file(path);
        FileReader disk(file, 0);
        DiskComparison comparison(disk, room.get());
        source.CopyData(header, comparison);
        file.Close();
        return comparison.Differs();
    }

    FileLocation Path(const RecordHeader& header) const {
        // Only this view of the name is shortened, "a/b/" to "a/b"; reports keep the stored name.
        ConstByteRange name = header.name.Range();
        // A folder's trailing '/' names no further component.
        while (name.Length() > 1 && name.end[-1] == '/') --name.end;
        return JoinRelative(directory, name);
    }

    void Report(const RecordHeader& header, Difference difference) {
        ++count;
        differences.Differs(header.name.Range(), difference);
    }

    void Done(const RecordHeader& header) {
        if (options.report != nullptr) options.report->Done(header.name.Range());
    }

    // Held by reference, as are the report and the options: the caller's objects must outlive the
    // walk.
    const FileLocation& directory;
    DifferenceReport& differences;
    const ArchiveOptions& options;
    std::unique_ptr<uint8_t[]> room;  // a piece of the disk's bytes, taken at the first file
    uint64_t count = 0;
};

}  // namespace

uint64_t CompareRecords(DataReader& reader, const FileLocation& directory,
                        DifferenceReport& differences, const ArchiveOptions& options) {
    RecordSource source(reader, 0, options.streams, options.progress);
    Comparison comparison(directory, differences, options);
    WalkRecords(source, options, comparison);
    return comparison.Count();
}
