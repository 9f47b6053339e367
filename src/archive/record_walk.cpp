/*
 * Pairs each header with one reading of its data, by PassOver or by the visitor, before the next
 * header; folders have no data to read.
 */
#include "archive/record_walk.h"

void WalkRecords(RecordSource& source, NameFilter* filter, EntryVisitor& visitor) {
    RecordHeader header;
    while (source.Next(header)) {
        if (filter != nullptr && !filter->Takes(header.name.Range())) {
            if (!header.IsDirectory()) source.PassOver(header);
            continue;
        }
        source.CountEntry(header);
        if (header.IsDirectory()) {
            visitor.Folder(header);
        } else {
            visitor.File(header, source);
        }
    }
}
