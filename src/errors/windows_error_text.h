// The system's texts for Win32 error codes, as UTF-8: the text a Windows::Error reports and the
// description file errors quote ("Windows Error 0x5%: <system text>").
#pragma once

#include <cstdint>

#include "platform/win32.h"
#include "text/byte_string.h"

// Raised and caught at once when LocalFree fails to release a message buffer: the text already
// obtained is used and nothing is reported.
struct LocalFreeFailed {};

// The system's text for code (searching module too when not null), without leading or trailing
// tabs, line breaks and spaces. "unknown error 0x<hex>" when the system has no text. Raises
// WindowsCharacterSetResult when the system text is not valid UTF-16.
ByteString SystemErrorText(uint32_t code, HMODULE module);

// "Windows Error 0x<hex>%: <system text>"; the percent sign is part of the text.
ByteString WindowsErrorDescription(uint32_t code);
