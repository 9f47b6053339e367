// What Win32 reports about one directory entry, read from POSIX stat data: the attribute word,
// times as FILETIME (100 ns units since 1601-01-01 UTC) and the size.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <string>

#include "platform/win32.h"

namespace PosixFiles {

// Attribute word: 0x10 for a directory (also a symbolic link to one), 0x400 for a symbolic
// link, 0x01 when the owner may not write, 0x80 when nothing else applies.
// Returns false with errno set when path (UTF-8) cannot be examined; a dangling link is fine.
bool ReadAttributes(const std::string& path, DWORD& attributes);

// Fills everything in data but the names from the entry at path inside folder (AT_FDCWD: path
// as it is); the link's own times and size for a symbolic link, size 0 for a directory. False
// with errno set on failure.
bool ReadFindData(int folder, const std::string& path, WIN32_FIND_DATAW& data);

FILETIME ToFileTime(const timespec& time);
// Before 1970 gives negative seconds with tv_nsec in [0, 1e9).
timespec FromFileTime(const FILETIME& time);

}  // namespace PosixFiles
