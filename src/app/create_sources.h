// CreateSources: the SOURCE operands of --create as the entries to store, each under its own
// last name, or with a folder given (-C) under its path below that folder, with the folders above
// it stored once before it. A source whose name is ".", ".." or a root, or "." below the folder,
// stores its contents. Every check is made before anything is written: a missing source, a name
// Windows cannot hold, and two sources whose entries would share a stored name (one name from two
// different files or folders) are refused. A source given twice is stored once, and so is one
// that lies inside another source below the same folder (-C); without -C each source keeps its own
// last name, so a folder inside another source is stored again under its name.
#pragma once

#include <utility>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/entry_report.h"
#include "archive/name_filter.h"
#include "fs/file_item.h"
#include "fs/file_location.h"
#include "text/byte_string.h"

class CreateSources {
public:
    // directory: -C, empty for none. filter (may be null): excluded sources are dropped.
    // keepGoing: a missing or unnameable source is reported to report (Skipped) and dropped
    // instead of raising. Raises ExceptionPL naming the source ("SOURCE: no such file or
    // folder", a collision, and with or without keepGoing a path outside the folder) and the
    // path errors of its name.
    CreateSources(const std::vector<ByteString>& operands, const ByteString& directory,
                  const NameFilter* filter, bool keepGoing, EntryReport* report);

    // Whether a source is a single file that is the archive itself.
    bool Holds(const FileLocation& archive) const;
    // Adds every source, in the order given, to writer.
    void AddTo(ArchiveWriter& writer) const;

private:
    struct Source {
        ByteString given;
        FileLocation location;
        std::vector<ByteString> components;  // of the stored name; none for a folder's contents
        FileItem item;
        FileLocation base;  // -C, or the folder the stored name starts in
        bool dropped = false;
    };

    void Plan(const ByteString& operand, const ByteString& directory, Source& source) const;
    // The pairs of sources (first, second by their order) that may clash or hold one another:
    // those whose names are the first names of the other's, and every pair with a folder's
    // contents; no other pair needs a look.
    std::vector<std::pair<size_t, size_t>> PairsToCheck() const;
    void CheckPair(Source& first, Source& second) const;
    void CheckContents(Source& contents, Source& other) const;
    bool SameName(ConstByteRange a, ConstByteRange b) const;

    std::vector<Source> sources;
    bool ignoreCase;
};
