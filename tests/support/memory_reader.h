// MemoryReader: a DataReader over bytes held in memory, for tests. It may be told to deliver at
// most N bytes per ReadSome call, to exercise callers against short reads.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base/data_reader.h"

class MemoryReader : public DataReader {
public:
    // maxPerRead 0 means no limit beyond the caller's room.
    explicit MemoryReader(std::string data, size_t maxPerRead = 0)
        : data_(std::move(data)), maxPerRead_(maxPerRead) {}

    void Rewind() override { position_ = 0; }
    bool AtEnd() override { return position_ == data_.size(); }
    void ReadSome(ByteRange& range) override {
        size_t count = std::min(range.Length(), data_.size() - position_);
        if (maxPerRead_ != 0) count = std::min(count, maxPerRead_);
        if (count != 0) std::memcpy(range.begin, data_.data() + position_, count);
        position_ += count;
        range.begin += count;
        ++reads_;
    }

    size_t Position() const { return position_; }
    // ReadSome calls so far.
    int Reads() const { return reads_; }

private:
    std::string data_;
    size_t maxPerRead_;
    size_t position_ = 0;
    int reads_ = 0;
};

// A MemoryReader that delivers at most 1000 bytes a read and, once `failAt` bytes are read,
// fails every read with NoMoreData, as an unreadable file fails.
class FailingReader : public MemoryReader {
public:
    FailingReader(std::string data, size_t failAt)
        : MemoryReader(std::move(data), 1000), failAt(failAt) {}
    void ReadSome(ByteRange& range) override {
        if (Position() >= failAt) throw NoMoreData();
        MemoryReader::ReadSome(range);
    }

private:
    size_t failAt;
};
