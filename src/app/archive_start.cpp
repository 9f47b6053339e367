/*
 * Sorts an archive by its first bytes, gathered while reads pass through to the source. ReadSome
 * is where bytes reach Keep; until keeping ends, ReadExactly and ReadSomeTo use the base class
 * versions instead of the source's own.
 */
#include "app/archive_start.h"

#include <cstring>

#include "archive/record_format.h"
#include "streams/container_signature.h"

ArchiveStart::Kind ArchiveStart::Judged() const {
    using namespace RecordFormat;
    if (!asked) return Kind::Unread;
    // Must precede the memcmp, which matches on zero bytes and would give Cut.
    if (count == 0) return Kind::Empty;
    // Compares only the bytes held: a lone "#" matches and is Cut, the full signature is
    // Container.
    if (std::memcmp(bytes, kContainerSignature, count) == 0) {
        return count == kContainerSignatureSize ? Kind::Container : Kind::Cut;
    }
    const uint8_t first = bytes[0];
    if (first == kUtf8NameMark || first == kShortLengthMark || first == kLongLengthMark) {
        return Kind::Records;
    }
    return Kind::Other;
}

void ArchiveStartReader::Keep(const uint8_t* begin, const uint8_t* end) {
    start.asked = true;
    // An empty read is taken as the end and stops the keeping.
    if (begin == end) start.ended = true;
    while (begin != end && start.count < sizeof start.bytes) {
        start.bytes[start.count++] = *begin++;
    }
}

void ArchiveStartReader::Rewind() {
    source.Rewind();
}

bool ArchiveStartReader::AtEnd() {
    return source.AtEnd();
}

bool ArchiveStartReader::HasMore() {
    return source.HasMore();
}

void ArchiveStartReader::ReadExactly(uint8_t* begin, uint8_t* end) {
    // Piece by piece while the first bytes are kept, so that a short archive leaves what it had.
    if (Keeping()) {
        // Set beforehand, since the read may throw before Keep runs.
        start.asked = true;
        try {
            DataReader::ReadExactly(begin, end);
        } catch (const NoMoreData&) {
            start.ended = true;
            throw;
        }
    } else {
        source.ReadExactly(begin, end);
    }
}

void ArchiveStartReader::ReadSome(ByteRange& range) {
    // ReadSome advances range.begin, so the old value marks where the new bytes start.
    uint8_t* const from = range.begin;
    source.ReadSome(range);
    if (Keeping()) Keep(from, range.begin);
}

size_t ArchiveStartReader::ReadSomeTo(DataWriter& out, ByteRange room) {
    if (!Keeping()) return source.ReadSomeTo(out, room);
    // Through room, where the bytes can be looked at.
    return DataReader::ReadSomeTo(out, room);
}
