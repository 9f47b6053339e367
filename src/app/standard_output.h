// StandardOutput: bytes to standard output as they are, through the system's handle: an
// archive, or files' data. No line feed becomes CR LF, as it would through a C runtime stream in
// text mode, and nothing is converted for a console.
#pragma once

#include "base/data_receiver.h"

class StandardOutput : public DataWriter {
public:
    StandardOutput();
    // Writes every byte; raises the handle table's error naming "-" when the system refuses
    // (a full disk, a closed pipe).
    DataWriter& Write(const uint8_t* begin, const uint8_t* end) override;
};
