// The one loop of extraction, listing and testing: every record of an archive in order, read to
// the end and checked whole, each entry the filter takes handed to a visitor that decides what
// becomes of it. Entries not taken are read and checked as well, but neither the visitor nor the
// progress hears of them.
#pragma once

#include "archive/archive_options.h"
#include "archive/record_source.h"

class EntryVisitor {
public:
    virtual ~EntryVisitor() = default;
    // A folder's record.
    virtual void Folder(const RecordHeader& header) = 0;
    // A file's record: its data must be read from source (CopyData or SkipData) before returning.
    virtual void File(const RecordHeader& header, RecordSource& source) = 0;
};

// The name without its first count components, a folder's keeping its trailing '/'; empty when
// it has no more. Empty components (a leading '/', "a//b") are not counted.
ConstByteRange WithoutComponents(ConstByteRange name, unsigned count);

// Walks source to its end. options.filter (may be null: every entry) is asked once per entry, by
// its stored name; the visitor then hears of the entry under that name less its first
// options.stripComponents components, and not at all when no component is left. Raises what
// reading the records raises and what the visitor raises.
void WalkRecords(RecordSource& source, const ArchiveOptions& options, EntryVisitor& visitor);
