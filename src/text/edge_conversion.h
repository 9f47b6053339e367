// Tolerant conversions where text enters or leaves the system: ANSI code page, UTF-8, UTF-16.
// Invalid input is replaced (U+FFFD), never refused. ANSI and UTF-8 always meet through UTF-16.
// Each raises Windows::Error only when the Win32 call fails for a reason other than the content.
#pragma once

#include <string>

#include "text/byte_string.h"
#include "text/wide_string.h"

WideString AnsiToWide(ConstByteRange ansi);
WideString Utf8ToWide(ConstByteRange utf8);
ByteString WideToAnsi(ConstWideRange wide);
ByteString WideToUtf8(ConstWideRange wide);
ByteString AnsiToUtf8(ConstByteRange ansi);
ByteString Utf8ToAnsi(ConstByteRange utf8);
// Utf8ToAnsi into a standard string, for what() texts.
std::string Utf8ToAnsiStd(ConstByteRange utf8);
