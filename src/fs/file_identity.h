// FileIdentity: what tells one file from another however it is reached (another spelling, a
// link, a folder given twice): the volume serial number and the file index.
#pragma once

#include <cstdint>

#include "fs/file_location.h"
#include "platform/win32.h"

struct FileIdentity {
    uint32_t volume = 0;
    uint32_t indexHigh = 0;
    uint32_t indexLow = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the file behind an open handle; false when it cannot be read.
bool ReadFileIdentity(HANDLE handle, FileIdentity& identity);
// The identity of what is at the location (a file, or a folder opened as one), opened without
// access (so never refused for sharing);
// false when it cannot be opened or read.
bool ReadFileIdentity(const FileLocation& location, FileIdentity& identity);
// The identity of the folder at the location, every link on the way followed; false when it
// cannot be opened as a folder or read, with the last error set (3 or 2 for one that is gone).
bool ReadFolderIdentity(const FileLocation& location, FileIdentity& identity);
