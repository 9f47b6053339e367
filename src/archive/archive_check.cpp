#include "archive/archive_check.h"

#include "archive/record_source.h"
#include "fs/open_file.h"
#include "streams/file_reader.h"

void CheckArchive(const FileLocation& archive, Progress* progress) {
    WindowsPlatform::FileReadingPath file(archive);
    FileReader reader(file, 0);
    CheckRecords(reader, progress);
    file.Close();
}

void CheckRecords(DataReader& reader, Progress* progress) {
    RecordSource source(reader, 0, progress);
    // Where a name would be placed does not depend on the folder it is placed in.
    const FileLocation anyTarget(ByteString("."));
    RecordHeader header;
    while (source.Next(header)) {
        JoinRelative(anyTarget, header.name.Range());
        if (!header.IsDirectory()) source.SkipData(header);
    }
}
