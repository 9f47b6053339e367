// WideString: an owning UTF-16 string with 64 code units inside the object, used only to talk to
// the wide-character Win32 interface. Same storage rules as ByteString, counted in code units.
#pragma once

#include <cstdint>

#include "text/byte_range.h"

class WideString {
public:
    static constexpr uint32_t kInlineCapacity = 64;

    WideString();
    // Copies the code units; capacity is the larger of the length and 64.
    explicit WideString(ConstWideRange range);
    WideString(const WideString& other);
    WideString(WideString&& other) noexcept;
    WideString& operator=(const WideString& other);
    WideString& operator=(WideString&& other) noexcept;
    ~WideString();

    // Discards the content; the string gets `length` uninitialised units and a capacity of the
    // largest of the request, 64 and the length.
    void Allocate(uint32_t length, uint32_t capacityRequest);
    void Append(ConstWideRange range);
    // Throws std::out_of_range("SetEnd out of range") outside [begin, begin + capacity].
    void SetEnd(WCHAR* newEnd);

    ConstWideRange Range() const { return {begin_, end_}; }
    WCHAR* Begin() { return begin_; }
    const WCHAR* Begin() const { return begin_; }
    WCHAR* End() { return end_; }
    uint32_t Length() const { return static_cast<uint32_t>(end_ - begin_); }
    bool IsEmpty() const { return end_ == begin_; }
    uint32_t Capacity() const { return capacity_; }
    bool IsInline() const { return begin_ == inline_; }

private:
    void AllocateEmpty(uint32_t capacity);
    void MoveFrom(WideString& other) noexcept;

    WCHAR* begin_;
    WCHAR* end_;
    uint32_t capacity_;
    WCHAR inline_[kInlineCapacity];
};

// The same code units followed by a 0 inside the storage, so Begin() can go to Win32 as a
// zero-terminated string. Takes the storage over when there is room, else copies.
WideString MakeZeroTerminated(WideString&& text);

// Two empty ranges are equal; otherwise same length and same code units.
bool Equal(ConstWideRange a, ConstWideRange b);
WideString Concatenate(ConstWideRange a, ConstWideRange b);
// Every non-overlapping occurrence of pattern, left to right, replaced; an empty pattern changes
// nothing.
WideString ReplaceAll(ConstWideRange text, ConstWideRange pattern, ConstWideRange replacement);

struct UTF16 {};

template <typename Encoding>
class UTextReceiver;

// A sink for pieces of UTF-16 text.
template <>
class UTextReceiver<UTF16> {
public:
    virtual ~UTextReceiver() = default;
    virtual void Begin() {}
    virtual void Receive(const WCHAR* /*begin*/, const WCHAR* /*end*/) {}
    virtual void End() {}
    virtual int Query(const WCHAR* /*begin*/, const WCHAR* /*end*/) { return 0; }
};

template <typename Encoding>
class UStringBuilder;

// Accumulates the pieces into a WideString; Begin() starts afresh with room for sizeHint units.
template <>
class UStringBuilder<UTF16> : public UTextReceiver<UTF16> {
public:
    explicit UStringBuilder(uint32_t sizeHint) : sizeHint(sizeHint) {}
    void Begin() override;
    void Receive(const WCHAR* begin, const WCHAR* end) override;
    void End() override {}
    // Moves the built text out.
    WideString Take() { return static_cast<WideString&&>(text); }

private:
    uint32_t sizeHint;
    WideString text;
};
