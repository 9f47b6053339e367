// Strict transcoding between UTF-8 and UTF-16 through the Win32 code-page calls. Unlike the
// tolerant edge conversions, invalid input (a stray byte, an unpaired surrogate) is refused.
#pragma once

#include "platform/win32.h"
#include "text/byte_string.h"
#include "text/wide_string.h"

// Raises WindowsCharacterSetResult (operation "TranscodeU8ToU16") with the Win32 error when the
// conversion fails: 1113 for invalid UTF-8 under MB_ERR_INVALID_CHARS. Empty in, empty out.
WideString TranscodeU8ToU16(ConstByteRange utf8, DWORD flags = MB_ERR_INVALID_CHARS);
// Raises WindowsCharacterSetResult (operation "TranscodeU16ToU8") likewise: 1113 for an unpaired
// surrogate under WC_ERR_INVALID_CHARS. Empty in, empty out.
ByteString TranscodeU16ToU8(ConstWideRange utf16, DWORD flags = WC_ERR_INVALID_CHARS);
