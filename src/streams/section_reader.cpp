#include "streams/section_reader.h"

void SectionReader::Rewind() {
    source_->Rewind();
    remaining_ = length_;
}

bool SectionReader::AtEnd() { return remaining_ == 0 || source_->AtEnd(); }

void SectionReader::ReadSome(ByteRange& range) {
    uint8_t* const end = range.end;
    if (remaining_ < range.Length()) range.end = range.begin + remaining_;
    uint8_t* const start = range.begin;
    source_->ReadSome(range);
    remaining_ -= static_cast<uint64_t>(range.begin - start);
    range.end = end;  // the caller's room beyond the section stays its own
}
