/*
 * Keeps given-back bytes packed at the start of a fixed buffer; both reads drain them first and
 * ask the source only for what is still unfilled.
 */
#include "streams/push_back_data_reader.h"

#include <algorithm>
#include <cstring>

void PushBackDataReader::PushBack(const uint8_t* begin, const uint8_t* end) {
    const size_t count = ConstByteRange(begin, end).Length();
    // Pending() stays within kCapacity, so the subtraction cannot wrap: with 1000 pending, 24 more
    // fit and 25 throw.
    if (count > kCapacity - Pending()) throw PushBackBufferOverflow();
    if (count == 0) return;
    std::memmove(pendingEnd_, begin, count);  // the bytes may come from this very buffer
    pendingEnd_ += count;
}

void PushBackDataReader::Rewind() {
    source_->Rewind();
    pendingEnd_ = pending_;
}

size_t PushBackDataReader::TakePending(uint8_t* out, size_t room) {
    const size_t count = std::min(room, Pending());
    if (count == 0) return 0;
    std::memcpy(out, pending_, count);
    // The two stretches can overlap: taking 10 of 100 moves 90 bytes down by 10.
    std::memmove(pending_, pending_ + count, Pending() - count);
    pendingEnd_ -= count;
    return count;
}

void PushBackDataReader::ReadSome(ByteRange& range) {
    range.begin += TakePending(range.begin, range.Length());
    if (!range.IsEmpty()) source_->ReadSome(range);
}

void PushBackDataReader::ReadExactly(uint8_t* begin, uint8_t* end) {
    begin += TakePending(begin, ByteRange(begin, end).Length());
    if (begin < end) source_->ReadExactly(begin, end);
}
