// Writing records of the archive format into a byte sink.
#pragma once

#include <cstdint>

#include "base/byte_range.h"
#include "base/data_receiver.h"
#include "base/debuggable_exception.h"
#include "text/byte_string.h"
#include "time/calendar.h"

// The writer refuses what a record cannot hold (an empty name, a name over 254 bytes). It keeps
// the name refused; its text is the class's name.
class ArchiveWriterError : public DebuggableException {
public:
    ArchiveWriterError() = default;
    explicit ArchiveWriterError(ConstByteRange name) : name(name) {}

    // The name refused, UTF-8; empty when none was given.
    ConstByteRange Name() const { return name.Range(); }

private:
    ByteString name;
};

// Writes the header of one entry record (everything before the data) with one Receive call.
// name: UTF-8, '/' separators, 1..254 bytes; the time is stored as UTC text in whole seconds.
// Raises ArchiveWriterError (with the name) for a bad name and DataOverflow for a time text over
// 255 bytes, both before any byte is written.
void WriteRecordHeader(DataReceiver& sink, ConstByteRange name, Time time, uint64_t length);

// Writes the end marker "_" 00.
void WriteEndMarker(DataReceiver& sink);
