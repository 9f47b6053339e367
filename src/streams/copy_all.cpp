/*
 * Drives one receiver cycle from a reader; the shorter overload lends a stack buffer as room to
 * the other.
 */
#include "streams/copy_all.h"

#include <cstdint>

void CopyAll(DataReader& reader, DataReceiver& receiver, ByteRange room) {
    receiver.Start();
    while (reader.HasMore()) {
        if (reader.ReadSomeTo(receiver, room) == 0) throw NoMoreData();
    }
    receiver.Finish();
}

void CopyAll(DataReader& reader, DataReceiver& receiver) {
    uint8_t buffer[4096];
    CopyAll(reader, receiver, ByteRange(buffer, buffer + sizeof buffer));
}
