// Testing an archive: reads it whole as extraction would, writing nothing, so that it fails
// exactly where and as extraction would fail for reasons of the archive itself: its format,
// container, compressed stream and checksum, end marker, and every stored name against the
// rules extraction places names by.
#pragma once

#include <cstdint>

#include "archive/archive_options.h"
#include "base/data_reader.h"
#include "fs/file_location.h"

// Opens the archive file and checks it as CheckRecords does.
uint64_t CheckArchive(const FileLocation& archive, const ArchiveOptions& options = {});

// Checks the archive read from reader: all of its bytes, and the names of the entries
// options.filter takes. Raises FormatError for malformed records, NoMoreData for a stream cut
// short, the container's failures, and IllegalFileName (or what JoinRelative raises) for a name
// extraction would refuse. Returns, once everything has passed, how many bytes follow the end
// of a container's zlib stream (RecordSource::BytesAfterEnd): none in an archive as written,
// while extraction and listing would not notice them. The caller decides what they make of it.
uint64_t CheckRecords(DataReader& reader, const ArchiveOptions& options = {});
