// Extraction: reads an archive (plain or container) and recreates its directories and files
// under a target directory, giving each file the last-write time of its record, cut to an even
// second. No stored name reaches outside the target directory, and nothing is written through a
// link (symbolic link or junction) below it.
#pragma once

#include <cstdint>

#include "archive/archive_options.h"
#include "base/data_reader.h"
#include "base/data_receiver.h"
#include "fs/file_location.h"

// Opens the archive file and extracts it. byteLimit: 0 for none, else the most bytes the
// container reader may produce.
void ExtractArchive(const FileLocation& archive, const FileLocation& targetDirectory,
                    uint64_t byteLimit, const ArchiveOptions& options = {});

// Extracts the archive read from reader into the existing target directory, up to its end
// marker: the entries options.filter takes (the folders above each made as needed), existing
// files treated as options.existing says. Raises FormatError for malformed records, NoMoreData
// for a stream cut inside a record, FileIOError (code 1921) naming a link below the target that
// an entry would pass through or replace, and the file errors of creating and writing files.
// Existing files stay as they were after a failure or an interrupt before the new versions are
// put in place, unless options.existing is Overwrite; the files and folders new to the target
// stay or go as options.onFailure says (for an interrupt too, but with Keep).
void ExtractRecords(DataReader& reader, const FileLocation& targetDirectory, uint64_t byteLimit,
                    const ArchiveOptions& options = {});

// Writes the data of every file options.filter takes into out, file after file in archive order,
// up to the end marker, and writes nothing to disk. Reads and checks the archive as
// ExtractRecords does and raises what it raises for the archive, and what out raises; the bytes
// of the files before a failure have gone out.
void ExtractRecordsTo(DataReader& reader, DataWriter& out, const ArchiveOptions& options = {});
