#include "base/data_reader.h"

size_t DataReader::ReadSomeTo(DataWriter& out, ByteRange room) {
    uint8_t* const start = room.begin;
    ReadSome(room);
    if (room.begin != start) out.Write(start, room.begin);
    return static_cast<size_t>(room.begin - start);
}

void DataReader::ReadExactly(uint8_t* begin, uint8_t* end) {
    ByteRange rest(begin, end);
    while (!rest.IsEmpty() && HasMore()) {
        const uint8_t* const before = rest.begin;
        ReadSome(rest);
        if (rest.begin == before) break;  // a stalled reader has ended in effect: no endless loop
    }
    if (!rest.IsEmpty()) throw NoMoreData();
}
