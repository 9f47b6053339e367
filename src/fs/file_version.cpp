#include "fs/file_version.h"

bool ReadFileVersion(HANDLE handle, FileVersion& version) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    version.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    version.lastWrite = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                        info.ftLastWriteTime.dwLowDateTime;
    // A file system without a change time gives none, the same at every look.
    FILE_BASIC_INFO basic;
    version.change = GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)
                         ? static_cast<uint64_t>(basic.ChangeTime.QuadPart)
                         : 0;
    return true;
}
