// Comparing an archive with the disk: every entry the filter takes against what stands at its
// place below a folder. The archive is read to its end and checked as extraction reads it; a
// file's bytes are compared with the disk's as they come, a piece at a time, never held whole.
#pragma once

#include <cstdint>

#include "archive/archive_options.h"
#include "base/byte_range.h"
#include "base/data_reader.h"
#include "fs/file_location.h"

// How an entry differs from the disk: the first of these found, in this order.
enum class Difference : uint8_t {
    Missing,     // nothing at its place
    NotAFile,    // a file stored, a folder on disk
    NotAFolder,  // a folder stored, something else on disk
    Size,        // a file of another length
    Time,        // another last-write time, both cut to an even second
    Contents,    // other bytes
};

// Hears of each entry that differs, in archive order, by its stored name.
class DifferenceReport {
public:
    virtual ~DifferenceReport() = default;
    virtual void Differs(ConstByteRange name, Difference difference) = 0;
};

// Compares the archive read from reader with the disk below directory. A folder is compared by
// its kind only (its time changes whenever an entry is added to it); a file by kind, length,
// last-write time (unless the stored one cannot be read) and bytes; links on disk are followed.
// Reports each entry taken to options.report (Done) and each that differs to differences.
// Returns how many differ. Raises what reading the archive raises (as ExtractRecords) and the
// file errors of reading the disk.
uint64_t CompareRecords(DataReader& reader, const FileLocation& directory,
                        DifferenceReport& differences, const ArchiveOptions& options = {});
