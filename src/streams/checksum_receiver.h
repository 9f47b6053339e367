// ChecksumReceiver: a sink that keeps the CRC-32 of everything it receives, with the parameters
// of CRC-32/BZIP2 (polynomial 0x04C11DB7, most significant bit first, no reflection, initial
// value 0xFFFFFFFF). The final complement is left to the user of the value.
#pragma once

#include <cstdint>

#include "base/data_receiver.h"

class ChecksumReceiver : public DataReceiver {
public:
    static constexpr uint32_t kInitial = 0xFFFFFFFFu;

    // Resets the running value to kInitial.
    void Start() override { crc_ = kInitial; }
    // Updates the running value; an empty range leaves it unchanged.
    void Receive(const uint8_t* begin, const uint8_t* end) override;
    void Finish() override {}

    // The running value, before the final complement.
    uint32_t Checksum() const { return crc_; }

private:
    uint32_t crc_ = kInitial;
};
