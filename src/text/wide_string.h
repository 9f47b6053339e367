// WideString: an owning UTF-16 string with 64 code units inside the object (see InlineString),
// used only to talk to the wide-character Win32 interface; and the operations on UTF-16 text.
#pragma once

#include <cstdint>

#include "text/inline_string.h"

class WideString : public InlineString<WCHAR> {
public:
    WideString() = default;
    explicit WideString(ConstWideRange range) : InlineString(range) {}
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
