/*
 * Folds each received range into the running CRC-32 using Crc32.
 */
#include "streams/checksum_receiver.h"

#include "streams/crc32.h"

void ChecksumReceiver::Receive(const uint8_t* begin, const uint8_t* end) {
    crc_ = Crc32(crc_, begin, static_cast<size_t>(end - begin));
}
