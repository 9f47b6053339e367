#include "streams/copy_all.h"

#include <cstdint>

void CopyAll(DataReader& reader, DataReceiver& receiver) {
    uint8_t buffer[4096];
    receiver.Start();
    while (reader.HasMore()) {
        ByteRange room(buffer, buffer + sizeof buffer);
        reader.ReadSome(room);
        if (room.begin == buffer) throw NoMoreData();
        receiver.Receive(buffer, room.begin);
    }
    receiver.Finish();
}
