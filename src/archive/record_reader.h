// Reading the records of the archive format from a byte source, one header at a time.
#pragma once

#include <cstdint>
#include <optional>

#include "archive/record_format.h"
#include "base/data_reader.h"
#include "text/byte_string.h"
#include "time/calendar.h"

// One record's fields, up to its data.
struct RecordHeader {
    // UTF-8 with every "\" turned into "/"; unmarked names are read in the ANSI code page.
    ByteString name;
    // The stored name-size byte (terminator included when present).
    uint8_t nameSize = 0;
    uint8_t timeText[RecordFormat::kTimeTextCapacity];
    uint8_t timeSize = 0;
    uint64_t length = 0;

    ConstByteRange TimeText() const { return {timeText, timeText + timeSize}; }
    // A directory record: the name ends with "/".
    bool IsDirectory() const;
    // The stored time cut to an even second, the time extraction gives the entry; none when it
    // cannot be read.
    std::optional<Time> EvenSecondTime() const;
};

// Reads the next record header from reader into header. Returns false at the end marker.
// Raises FormatError for a bad mark, a time size of 0, an empty name or a directory with a
// length, and NoMoreData when the stream ends inside the fields. The caller reads exactly
// header.length data bytes of a file record before the next call.
bool ReadRecordHeader(DataReader& reader, RecordHeader& header);
