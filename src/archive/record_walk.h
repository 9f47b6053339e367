// The one loop of extraction, listing and testing: every record of an archive in order, read to
// the end and checked whole, each entry the filter takes handed to a visitor that decides what
// becomes of it. Entries not taken are read and checked as well, but neither the visitor nor the
// progress hears of them.
#pragma once

#include "archive/name_filter.h"
#include "archive/record_source.h"

class EntryVisitor {
public:
    virtual ~EntryVisitor() = default;
    // A folder's record.
    virtual void Folder(const RecordHeader& header) = 0;
    // A file's record: its data must be read from source (CopyData or SkipData) before returning.
    virtual void File(const RecordHeader& header, RecordSource& source) = 0;
};

// Walks source to its end. filter (may be null: every entry) is asked once per entry, by its
// stored name. Raises what reading the records raises and what the visitor raises.
void WalkRecords(RecordSource& source, NameFilter* filter, EntryVisitor& visitor);
