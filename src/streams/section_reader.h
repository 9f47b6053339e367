// SectionReader: a reader over at most a given number of the next bytes of another reader. A
// source that ends first ends the section there too, without an error.
#pragma once

#include <cstdint>

#include "base/data_reader.h"

class SectionReader : public DataReader {
public:
    // Reads at most `length` bytes of source (not owned) from its current position.
    SectionReader(DataReader& source, uint64_t length)
        : length_(length), remaining_(length), source_(&source) {}

    // Rewinds the source to its own beginning and restores the full length: meaningful only for a
    // section that starts at the beginning of its source.
    void Rewind() override;
    // True when the whole length has been read or the source has ended.
    bool AtEnd() override;
    void ReadSome(ByteRange& range) override;
    size_t ReadSomeTo(DataWriter& out, ByteRange room) override;

    uint64_t Remaining() const { return remaining_; }

private:
    uint64_t length_;
    uint64_t remaining_;
    DataReader* source_;
};
