// Tolerant conversions where text enters or leaves the system: ANSI code page, UTF-8, UTF-16.
// Invalid input is replaced (U+FFFD), never refused. ANSI and UTF-8 always meet through UTF-16.
// A Win32 call that fails for a reason other than the content is reported, not raised: the
// caller decides what the failure is (errors/raising_conversion.h raises it as Windows::Error).
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "text/byte_string.h"
#include "text/wide_string.h"

// The converted text, or, when a Win32 call failed, its last error and no text. A failed call
// that set no last error gives 0 and no text, as if the input had been empty.
template <typename Text>
struct Converted {
    Text text;
    uint32_t error = 0;
};

// From the code page (CP_ACP, CP_UTF8) to UTF-16.
Converted<WideString> ConvertToWide(UINT codePage, ConstByteRange text);
// From UTF-16 to the code page.
Converted<ByteString> ConvertFromWide(UINT codePage, ConstWideRange text);
// From one code page to another through UTF-16; the first failed call ends it.
Converted<ByteString> ConvertBetween(UINT from, UINT to, ConstByteRange text);
