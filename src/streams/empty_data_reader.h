// EmptyDataReader: a reader that never yields a byte.
#pragma once

#include "base/data_reader.h"

class EmptyDataReader : public DataReader {
public:
    void Rewind() override {}
    bool AtEnd() override { return true; }
    void ReadSome(ByteRange& /*range*/) override {}

    // The one process-wide instance.
    static EmptyDataReader& Instance();
};
