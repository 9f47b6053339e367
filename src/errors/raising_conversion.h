// The tolerant edge conversions of text/edge_conversion.h (invalid input replaced, never
// refused), each raising Windows::Error when a Win32 call fails for a reason other than the
// content.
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
