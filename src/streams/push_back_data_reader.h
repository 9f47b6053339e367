// PushBackDataReader: a reader over another reader that lets its user give bytes back, up to
// 1024 at a time pending. Given-back bytes are read before anything the source still holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/data_reader.h"

// PushBack was given more bytes than the free part of the pending buffer.
QZ_DECLARE_EXCEPTION(PushBackBufferOverflow, DebuggableException);

class PushBackDataReader : public DataReader {
public:
    static constexpr size_t kCapacity = 1024;

    // A reader over source (not owned) with nothing pending.
    explicit PushBackDataReader(DataReader& source) : source_(&source) {}
    PushBackDataReader(const PushBackDataReader&) = delete;
    PushBackDataReader& operator=(const PushBackDataReader&) = delete;

    // Appends the bytes after any still pending; they are read in the order given. Raises
    // PushBackBufferOverflow, changing nothing, when they do not fit in the free space.
    void PushBack(const uint8_t* begin, const uint8_t* end);

    // Rewinds the source and discards the pending bytes.
    void Rewind() override;
    bool AtEnd() override { return !HasMore(); }
    bool HasMore() override { return pendingEnd_ != pending_ || source_->HasMore(); }
    void ReadExactly(uint8_t* begin, uint8_t* end) override;
    void ReadSome(ByteRange& range) override;

private:
    size_t Pending() const { return static_cast<size_t>(pendingEnd_ - pending_); }
    // Moves up to `room` pending bytes to `out`, keeping the rest at the buffer's start; returns
    // the count moved.
    size_t TakePending(uint8_t* out, size_t room);

    DataReader* source_;
    uint8_t pending_[kCapacity];
    uint8_t* pendingEnd_ = pending_;
};
