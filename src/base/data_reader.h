// The byte source interface with its two reading disciplines: ReadSome takes what is there,
// ReadExactly fills the whole range or raises NoMoreData.
#pragma once

#include <cstddef>

#include "base/byte_range.h"
#include "base/data_receiver.h"
#include "base/debuggable_exception.h"

// The data ended before a range could be filled. The bytes placed so far stay in the range.
QZ_DECLARE_EXCEPTION(NoMoreData, DebuggableException);

class DataReader {
public:
    virtual ~DataReader() = default;
    // Back to the beginning of the data.
    virtual void Rewind() = 0;
    // True when no byte can be read any more.
    virtual bool AtEnd() = 0;
    virtual bool HasMore() { return !AtEnd(); }
    // Fills [begin, end) or raises NoMoreData. An empty range is always satisfied.
    virtual void ReadExactly(uint8_t* begin, uint8_t* end);
    // Reads at most range.Length() bytes to range.begin and advances range.begin past them;
    // may read fewer, and none at the end of the data.
    virtual void ReadSome(ByteRange& range) = 0;
    // Reads as ReadSome(room) would, at most room.Length() bytes, and writes what came to out;
    // returns the count. Here in one Write through room; a reader that holds its bytes in
    // buffers of its own may write them from there (room is then scratch space), in more calls.
    virtual size_t ReadSomeTo(DataWriter& out, ByteRange room);
};
