// DataFilter: a stepwise transformer from an input range into an output range, the caller
// owning both buffers. The plain filter copies.
#pragma once

#include "base/byte_range.h"

class DataFilter {
public:
    virtual ~DataFilter() = default;
    // Consumes from the front of input and writes at the front of output; on return the begin of
    // each stands after what was consumed or produced. The plain filter copies
    // min(input, output) bytes.
    virtual void Process(ConstByteRange& input, ByteRange& output);
    virtual bool IsFinished() { return true; }
    // Produces whatever the filter still holds, with no further input.
    virtual void Flush(ByteRange& /*output*/) {}

    // The one process-wide copying filter.
    static DataFilter& Copying();
};

namespace Ascii {

// Maps "A"-"Z" to "a"-"z"; every other byte to itself.
class CaseLoweringFilter : public DataFilter {
public:
    void Process(ConstByteRange& input, ByteRange& output) override;
    static CaseLoweringFilter& Instance();
};

// Maps "a"-"z" to "A"-"Z"; every other byte to itself.
class CaseRaisingFilter : public DataFilter {
public:
    void Process(ConstByteRange& input, ByteRange& output) override;
    static CaseRaisingFilter& Instance();
};

}  // namespace Ascii
