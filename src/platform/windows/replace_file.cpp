// ReplaceFileKeeping on Windows: the old file's attributes, creation time and access control list
// are given to the new file, which then takes the old one's name in one step.
#include <aclapi.h>

#include "platform/win32.h"
#include "platform/windows/native_files.h"

// `list` points into `descriptor`, so only the descriptor is freed, and only after the list has
// been set.
void CopyAccessControlOf(HANDLE from, HANDLE to) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                        nullptr, &descriptor) != ERROR_SUCCESS) {
        return;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // A protected list takes no entries from the parent folder. If the control bits cannot be
    // read, the list counts as unprotected.
    const bool isProtected = GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                             (control & SE_DACL_PROTECTED) != 0;
    SetSecurityInfo(
        to, SE_FILE_OBJECT,
        DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                 : UNPROTECTED_DACL_SECURITY_INFORMATION),
        nullptr, nullptr, list, nullptr);
    LocalFree(descriptor);
}

namespace {

// Fails with code; returns FALSE.
BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

}  // namespace

BOOL ReplaceFileKeeping(HANDLE folder, LPCWSTR replaced, LPCWSTR replacement) {
    if (folder != nullptr) return ReplaceFileInsideFolder(folder, replaced, replacement);
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE old = CreateFileW(
        replaced, FILE_READ_ATTRIBUTES | READ_CONTROL, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (old == INVALID_HANDLE_VALUE) return FALSE;
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(old, &info)) {
        const DWORD code = GetLastError();
        CloseHandle(old);
        return Fail(code);
    }
    // MoveFileExW would replace a link itself, and refuses folders and read-only files.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        CloseHandle(old);
        return Fail(ERROR_CANT_RESOLVE_FILENAME);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(old);
        return Fail(ERROR_ACCESS_DENIED);
    }
    const HANDLE fresh = CreateFileW(replacement, FILE_WRITE_ATTRIBUTES | READ_CONTROL | WRITE_DAC,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (fresh == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        CloseHandle(old);
        return Fail(code);
    }
    CopyAccessControlOf(old, fresh);
    CloseHandle(old);
    // The creation time, and no other: the last-write time is the new file's own.
    const BOOL timed = SetFileTime(fresh, &info.ftCreationTime, nullptr, nullptr);
    const DWORD timeCode = GetLastError();
    CloseHandle(fresh);
    if (!timed) return Fail(timeCode);
    constexpr DWORD kKept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_READONLY;
    const DWORD attributes = info.dwFileAttributes & kKept;
    if (!SetFileAttributesW(replacement, attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL))
        return FALSE;
    // A read-only file refuses to be replaced: writable for the rename, read-only again should
    // it fail.
    const bool readOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly) {
        const DWORD rest = info.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY;
        if (!SetFileAttributesW(replaced, rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL)) return FALSE;
    }
    if (MoveFileExW(replacement, replaced, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return TRUE;
    const DWORD code = GetLastError();
    if (readOnly) SetFileAttributesW(replaced, info.dwFileAttributes);
    return Fail(code);
}
