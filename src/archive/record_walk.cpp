/*
 * Pulls headers until the source ends, settles whether each entry is taken, and then either passes
 * over its data or hands it to the visitor. A file's data has to be consumed on both paths,
 * because the next header is read from wherever the stream then stands.
 */
#include "archive/record_walk.h"

// With count 1, "a//b/c" gives "b/c" and "dir/" gives nothing. The result points into name's
// bytes.
ConstByteRange WithoutComponents(ConstByteRange name, unsigned count) {
    const uint8_t* at = name.begin;
    const auto skipSeparators = [&] {
        while (at < name.end && *at == '/') ++at;
    };
    for (unsigned i = 0; i < count; ++i) {
        skipSeparators();
        while (at < name.end && *at != '/') ++at;
    }
    skipSeparators();
    return at < name.end ? ConstByteRange(at, name.end) : ConstByteRange();
}

void WalkRecords(RecordSource& source, const ArchiveOptions& options, EntryVisitor& visitor) {
    RecordHeader header;
    while (source.Next(header)) {
        bool taken = options.filter == nullptr || options.filter->Takes(header.name.Range());
        if (taken && options.stripComponents != 0) {
            const ConstByteRange rest =
                WithoutComponents(header.name.Range(), options.stripComponents);
            taken = !rest.IsEmpty();
            // rest views the old name's bytes, so it must not be used after this assignment.
            if (taken) header.name = ByteString(rest);
        }
        if (!taken) {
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
