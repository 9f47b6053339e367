// ByteString: an owning byte string (UTF-8 text or raw bytes) with 64 bytes of storage inside the
// object; longer content moves to one heap block of exactly `capacity` bytes.
// Holds no terminating zero. Copy copies the bytes; move leaves the source empty.
#pragma once

#include <cstdint>

#include "text/byte_range.h"

class ByteString {
public:
    static constexpr uint32_t kInlineCapacity = 64;
    // Largest start position or count: "as far as the string or the needle reaches".
    static constexpr uint32_t kAll = 0xFFFFFFFFu;

    ByteString();
    // Copies the bytes; a range whose end precedes its begin gives the empty string.
    explicit ByteString(ConstByteRange range);
    explicit ByteString(const char* text) : ByteString(CStringRange(text)) {}
    ByteString(const ByteString& other);
    ByteString(ByteString&& other) noexcept;
    ByteString& operator=(const ByteString& other);
    ByteString& operator=(ByteString&& other) noexcept;
    ~ByteString();

    // Discards the content; the string gets `length` uninitialised bytes and a capacity of the
    // largest of the request, 64 and the length.
    void Allocate(uint32_t length, uint32_t capacityRequest);
    // Replaces the content by a copy of the range (which may point into this string).
    void Assign(ConstByteRange range);
    // Appends the range (which may point into this string). Grows to the largest of the new
    // length, twice the current length and 64.
    void Append(ConstByteRange range);
    void Append(uint8_t byte) { Append(ConstByteRange(&byte, &byte + 1)); }
    // Sets the end; throws std::out_of_range("SetEnd out of range") outside [begin, begin+capacity].
    void SetEnd(uint8_t* newEnd);
    // Frees any heap block and becomes the empty inline string.
    void Reset();

    ConstByteRange Range() const { return {begin_, end_}; }
    ByteRange MutableRange() { return {begin_, end_}; }
    uint8_t* Begin() { return begin_; }
    uint8_t* End() { return end_; }
    const uint8_t* Begin() const { return begin_; }
    const uint8_t* End() const { return end_; }
    uint32_t Length() const { return static_cast<uint32_t>(end_ - begin_); }
    bool IsEmpty() const { return end_ == begin_; }
    uint32_t Capacity() const { return capacity_; }
    bool IsInline() const { return begin_ == inline_; }

    // Index of the first occurrence of the first min(needle length, count) needle bytes at or
    // after pos; 0 for an empty needle; -1 when absent.
    int32_t Find(ConstByteRange needle, uint32_t pos = 0, uint32_t count = kAll) const;
    // Index of the last occurrence starting at or before pos; -1 when absent.
    int32_t RFind(ConstByteRange needle, uint32_t pos = kAll, uint32_t count = kAll) const;
    // View of min(count, length - pos) bytes from pos; the null range when the string is empty
    // or pos exceeds the length.
    ConstByteRange Substring(uint32_t pos, uint32_t count = kAll) const;
    // Replaces count bytes at pos; unchanged when count is 0 or pos + count exceeds the length.
    void Replace(uint32_t pos, uint32_t count, ConstByteRange replacement);

    friend bool operator==(const ByteString& a, const ByteString& b) {
        return EqualBytes(a.Range(), b.Range());
    }

private:
    // An empty string of the given capacity (heap when above 64).
    void AllocateEmpty(uint32_t capacity);
    void MoveFrom(ByteString& other) noexcept;

    uint8_t* begin_;
    uint8_t* end_;
    uint32_t capacity_;
    uint8_t inline_[kInlineCapacity];
};
