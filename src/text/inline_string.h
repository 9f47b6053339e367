// InlineString<Unit>: the storage shared by ByteString and WideString. Up to 64 units live inside
// the object; a longer content moves to one heap block of exactly `capacity` units, owned by the
// string. No terminating zero is kept. Copy copies the units; move leaves the source empty.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/byte_range.h"
#include "base/debuggable_exception.h"

// A string would exceed 2^32 - 1 units, the most a 32-bit capacity counts.
QZ_DECLARE_EXCEPTION(StringTooLong, DebuggableException);

// Units held inside the string object.
constexpr uint32_t kInlineStringUnits = 64;

// The capacity Append grows to for `needed` units from `length`: the largest of needed, twice the
// length and 64, but at most 2^32 - 1. Raises StringTooLong when needed itself is beyond that.
uint32_t GrownCapacity(size_t needed, size_t length);

template <typename Unit>
class InlineString {
public:
    static constexpr uint32_t kInlineCapacity = kInlineStringUnits;

    InlineString() : begin_(inline_), end_(inline_), capacity_(kInlineCapacity) {}
    // Copies the units; capacity is the larger of the length and 64. A range whose end precedes
    // its begin gives the empty string; one beyond 2^32 - 1 units raises StringTooLong.
    explicit InlineString(BasicRange<const Unit> range);
    InlineString(const InlineString& other) : InlineString(other.Range()) {}
    InlineString(InlineString&& other) noexcept : InlineString() { MoveFrom(other); }
    InlineString& operator=(const InlineString& other);
    InlineString& operator=(InlineString&& other) noexcept;
    ~InlineString() { Release(); }

    // Discards the content; the string gets `length` uninitialised units and a capacity of the
    // largest of the request, 64 and the length.
    void Allocate(uint32_t length, uint32_t capacityRequest);
    // Appends the range, which may point into this string. Grows to GrownCapacity; raises
    // StringTooLong, changing nothing, beyond 2^32 - 1 units.
    void Append(BasicRange<const Unit> range);
    void Append(Unit unit) { Append(BasicRange<const Unit>(&unit, &unit + 1)); }
    // Throws std::out_of_range("SetEnd out of range") outside [begin, begin + capacity].
    void SetEnd(Unit* newEnd);
    // Frees any heap block and becomes the empty inline string.
    void Reset();

    BasicRange<const Unit> Range() const { return {begin_, end_}; }
    Unit* Begin() { return begin_; }
    Unit* End() { return end_; }
    const Unit* Begin() const { return begin_; }
    const Unit* End() const { return end_; }
    uint32_t Length() const { return static_cast<uint32_t>(end_ - begin_); }
    bool IsEmpty() const { return end_ == begin_; }
    uint32_t Capacity() const { return capacity_; }
    bool IsInline() const { return begin_ == inline_; }

protected:
    // An empty string of the given capacity: heap storage above 64 units.
    static InlineString WithCapacity(uint32_t capacity);
    void MoveFrom(InlineString& other) noexcept;

private:
    void Release() noexcept {
        if (!IsInline()) delete[] begin_;
    }

    Unit* begin_;
    Unit* end_;
    uint32_t capacity_;
    Unit inline_[kInlineCapacity];
};

extern template class InlineString<uint8_t>;
extern template class InlineString<WCHAR>;
