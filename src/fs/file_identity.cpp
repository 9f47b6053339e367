#include "fs/file_identity.h"

bool ReadFileIdentity(HANDLE handle, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return true;
}

bool ReadFileIdentity(const FileLocation& location, FileIdentity& identity) {
    if (location.IsEmpty()) return false;
    const HANDLE handle = CreateFileW(location.ToWide(259).Begin(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        const bool read = ReadFileIdentity(handle, identity);
        CloseHandle(handle);
        return read;
    }
    return ReadFolderIdentity(location, identity);
}

bool ReadFolderIdentity(const FileLocation& location, FileIdentity& identity) {
    if (location.IsEmpty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const HANDLE folder = OpenFolderInside(nullptr, location.ToWide(259).Begin(), FALSE);
    if (folder == INVALID_HANDLE_VALUE || folder == nullptr) return false;
    const bool read = ReadFileIdentity(folder, identity);
    const DWORD code = GetLastError();
    CloseHandle(folder);
    SetLastError(code);
    return read;
}
