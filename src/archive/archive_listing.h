// Listing an archive: one line per record, in archive order, then a summary line. The records are
// read as extraction reads them, so a listing fails where extraction would, after the lines of
// the records before the failure.
#pragma once

#include <cstdint>

#include "archive/archive_options.h"
#include "archive/record_reader.h"
#include "base/data_reader.h"
#include "base/data_receiver.h"
#include "fs/file_location.h"
#include "text/byte_string.h"

// "YYYY-MM-DD HH:MM:SS  <length in 14 columns>  <name>" and a line feed. The time is the stored
// one in UTC; a time that does not parse, or that falls outside the years 0 to 9999 once in UTC,
// shows as "????-??-?? ??:??:??". A folder's length column is blank. The name is escaped for a
// terminal (EscapeForDisplay, a backslash included).
ByteString ListingLine(const RecordHeader& header);

// "<N> files, <M> folders, <bytes> bytes" and a line feed.
ByteString ListingSummary(uint64_t files, uint64_t folders, uint64_t bytes);

// Writes the listing of the archive file into out, line by line as the records are read: the
// entries options.filter takes, and their summary. Raises what reading the records raises
// (FormatError, NoMoreData, the container's and the file errors); the lines written before stay
// written.
void ListArchive(const FileLocation& archive, DataWriter& out, const ArchiveOptions& options = {});
// The same for the archive read from reader.
void ListRecords(DataReader& reader, DataWriter& out, const ArchiveOptions& options = {});
