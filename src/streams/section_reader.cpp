/*
 * Shortens a read to the bytes left in the section, lets the source do it, then subtracts what
 * arrived.
 */
#include "streams/section_reader.h"

void SectionReader::Rewind() {
    source_->Rewind();
    remaining_ = length_;
}

bool SectionReader::AtEnd() {
    return remaining_ == 0 || source_->AtEnd();
}

size_t SectionReader::ReadSomeTo(DataWriter& out, ByteRange room) {
    if (remaining_ < room.Length()) room.end = room.begin + remaining_;
    const size_t count = source_->ReadSomeTo(out, room);
    remaining_ -= count;
    return count;
}

void SectionReader::ReadSome(ByteRange& range) {
    uint8_t* const end = range.end;
    if (remaining_ < range.Length()) range.end = range.begin + remaining_;
    uint8_t* const start = range.begin;
    source_->ReadSome(range);
    // Counts by how far the source moved range.begin, which may be less than it was offered; the
    // unread part stays available.
    remaining_ -= static_cast<uint64_t>(range.begin - start);
    range.end = end;  // the caller's room beyond the section stays its own
}
