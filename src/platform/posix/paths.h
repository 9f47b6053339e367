// Translation of Win32 wide paths into the UTF-8 paths of POSIX system calls.
// There are no drive letters: "C:" is an ordinary name.
#pragma once

#include <string>

#include "platform/win32.h"

namespace PosixFiles {

// The UTF-8 path for a zero-terminated Win32 path: a leading "\\?\" is dropped, a leading
// "\\?\UNC\" becomes "//" (so the long and the short spelling of a UNC path agree), and every
// backslash becomes a slash. Unpaired surrogates become U+FFFD.
// Returns false with the last error set for a null path (87) or an empty one (3).
bool ToPosixPath(LPCWSTR path, std::string& result);

// The UTF-8 text of size UTF-16 units (no terminator needed); unpaired surrogates become U+FFFD.
std::string WideToUtf8Text(const WCHAR* text, size_t size);

// Writes name as zero-terminated UTF-16 into out (capacity units including the terminator).
// Returns false, leaving out unspecified, when it does not fit.
bool Utf8ToWideName(const std::string& name, WCHAR* out, size_t capacity);

}  // namespace PosixFiles
