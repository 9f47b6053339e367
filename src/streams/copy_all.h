// CopyAll: pumps everything a reader still holds into a receiver, one full start-receive-finish
// cycle.
#pragma once

#include "base/data_reader.h"
#include "base/data_receiver.h"

// Starts the receiver, reads in pieces of up to room.Length() bytes (room: the caller's buffer,
// which a reader holding its bytes elsewhere may leave unused) while the reader has more and
// passes each piece on, then finishes the receiver. A reader that claims more data but yields
// none raises NoMoreData rather than looping for ever; the receiver is then not finished.
void CopyAll(DataReader& reader, DataReceiver& receiver, ByteRange room);
// As above, in pieces of up to 4096 bytes.
void CopyAll(DataReader& reader, DataReceiver& receiver);
