#include "archive/archive_extractor.h"

#include "archive/record_source.h"
#include "fs/file_item.h"
#include "fs/file_operations.h"
#include "fs/open_file.h"
#include "streams/copy_all.h"
#include "streams/file_reader.h"
#include "streams/file_writer.h"
#include "streams/section_reader.h"
#include "time/time_conversion.h"
#include "time/time_parser.h"

namespace {

void ExtractFile(DataReader& records, const RecordHeader& header, const FileLocation& path) {
    WindowsPlatform::FileWritingPath file;
    file.OpenForWritingNotFollowing(path);
    FileDataSink sink;
    SectionReader section(records, header.length);
    CopyAll(section, sink.SetFile(file, 0));
    // Set through the handle that wrote the file, after its last write, so that nothing moves
    // the time again and the file need not be found and opened a second time.
    try {
        const CalendarTime stored = ParseTimeText(header.TimeText());
        SetLastWriteTime(file, TruncateToEvenSecond(TimeFromCalendarTime(stored)));
    } catch (...) {
        // A time that cannot be read or set leaves the file with the time of its writing.
    }
    file.Close();
}

}  // namespace

void ExtractArchive(const FileLocation& archive, const FileLocation& targetDirectory,
                    uint64_t byteLimit, Progress* progress) {
    WindowsPlatform::FileReadingPath file(archive);
    FileReader reader(file, 0);
    ExtractRecords(reader, targetDirectory, byteLimit, progress);
    file.Close();
}

void ExtractRecords(DataReader& reader, const FileLocation& targetDirectory, uint64_t byteLimit,
                    Progress* progress) {
    RecordSource source(reader, byteLimit, progress);
    RecordHeader header;
    while (source.Next(header)) {
        const FileLocation path = JoinRelative(targetDirectory, header.name.Range());
        // An entry is never written through a link below the target (the target may be one).
        RefuseLinksBelow(targetDirectory, path);
        if (header.IsDirectory()) {
            // A lone "/" names the target itself.
            if (header.nameSize != 1) MakeDirectories(path);
        } else {
            ExtractFile(source.Data(), header, path);
        }
    }
}
