// Extraction: reads an archive (plain or container) and recreates its directories and files
// under a target directory, giving each file the last-write time of its record, cut to an even
// second. No stored name reaches outside the target directory, and nothing is written through a
// link (symbolic link or junction) below it.
#pragma once

#include <cstdint>

#include "archive/progress.h"
#include "fs/file_location.h"
#include "streams/data_reader.h"

// Opens the archive file and extracts it. byteLimit: 0 for none, else the most bytes the
// container reader may produce. progress (not owned, may be null) hears of the advance.
void ExtractArchive(const FileLocation& archive, const FileLocation& targetDirectory,
                    uint64_t byteLimit, Progress* progress = nullptr);

// Extracts the archive read from reader into the existing target directory, up to its end
// marker. Raises FormatError for malformed records, NoMoreData for a stream cut inside a
// record, FileIOError (code 1921) naming a link below the target that an entry would pass
// through or replace, and the file errors of creating and writing files. Files already written
// stay.
void ExtractRecords(DataReader& reader, const FileLocation& targetDirectory, uint64_t byteLimit,
                    Progress* progress = nullptr);
