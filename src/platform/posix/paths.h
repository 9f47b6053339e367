// Translation of Win32 wide paths into the paths of POSIX system calls, and of names on disk into
// UTF-16. There are no drive letters: "C:" is an ordinary name. A name on disk that is not UTF-8
// is read as Windows-1252, as Windows shows such a name, and the same text leads back to it.
#pragma once

#include <string>

#include "platform/win32.h"

namespace PosixFiles {

// The path on disk for a zero-terminated Win32 path: a leading "\\?\" is dropped, a leading
// "\\?\UNC\" becomes "//" (so the long and the short spelling of a UNC path agree), and every
// backslash becomes a slash; the text is UTF-8, unpaired surrogates becoming U+FFFD, except that a
// component that does not exist so but does under its Windows-1252 bytes (Windows1252Name) is
// given in those bytes. Returns false with the last error set for a null path (87) or an empty
// one (3).
bool ToPosixPath(LPCWSTR path, std::string& result);

// The bytes a name not held as UTF-8 on disk was read from: its Windows-1252 bytes. False when
// name (UTF-8) holds a character Windows-1252 lacks, or when those bytes are ASCII or valid UTF-8
// (read as UTF-8, they would not give this name).
bool Windows1252Name(const std::string& name, std::string& bytes);

// The name on disk of the entry name (zero-terminated) inside the open folder: its UTF-8 text,
// or its Windows-1252 bytes when only those exist there (as ToPosixPath). False with the last
// error 123 for an empty name, "." or "..", or a name holding a separator; 87 for null.
bool ToNameInside(int folder, LPCWSTR name, std::string& result);

// The UTF-8 text of size UTF-16 units (no terminator needed); unpaired surrogates become U+FFFD.
std::string WideToUtf8Text(const WCHAR* text, size_t size);

// Writes a name or path on disk as zero-terminated UTF-16 into out (capacity units including the
// terminator), each component read in the ANSI code page (UTF-8, or Windows-1252 when it is not
// UTF-8). Returns false, leaving out unspecified, when it does not fit.
bool NativeToWide(const std::string& name, WCHAR* out, size_t capacity);

}  // namespace PosixFiles
