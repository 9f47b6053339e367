// FileVersion: what tells whether an open file changed between two looks at it: its length, its
// last-write time and, where the system keeps one, its change time (the last change of its data
// or its information, which a program that sets the last-write time back changes too). The
// last-access time is no part of it: reading the file changes that.
#pragma once

#include <cstdint>

#include "platform/win32.h"

struct FileVersion {
    uint64_t size = 0;
    uint64_t lastWrite = 0;
    uint64_t change = 0;  // 0 where the system gives none

    bool operator==(const FileVersion&) const = default;
};

// The version of the file behind an open handle, as it is now; false when it cannot be read.
bool ReadFileVersion(HANDLE handle, FileVersion& version);
