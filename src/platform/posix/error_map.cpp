// errno -> Win32 last-error codes, in one place.
#include "platform/posix/error_map.h"

#include <sys/stat.h>

#include <cerrno>

namespace PosixFiles {

// The mapping loses detail: EACCES, EPERM, EISDIR and EROFS all become ERROR_ACCESS_DENIED, so a
// caller that must tell them apart has to look at errno itself.
DWORD Win32ErrorFromErrno(int error, DWORD existsCode) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case EEXIST:
            return existsCode;
        case ENOTEMPTY:
            return ERROR_DIR_NOT_EMPTY;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case EINVAL:
            return ERROR_INVALID_PARAMETER;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EFBIG:
            return ERROR_FILE_TOO_LARGE;
        case ESPIPE:
            return ERROR_SEEK;
        case EPIPE:
            return ERROR_BROKEN_PIPE;
        case EBUSY:
        case ETXTBSY:
            return ERROR_BUSY;
        case ELOOP:
            return ERROR_CANT_RESOLVE_FILENAME;
        case EXDEV:
            return ERROR_NOT_SAME_DEVICE;
        default:
            return ERROR_GEN_FAILURE;
    }
}

namespace {

// True when the directory that would hold path exists (the current directory for a bare name).
bool ParentDirectoryExists(const std::string& path) {
    std::string::size_type end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;  // "a/b/" names b in a
    // The search starts at the last character of the name, before any trailing slashes. For "a/b/"
    // end is 3 and the slash at 1 is found, giving "a"; for "/" end is 0 and the root counts as
    // its own parent.
    const auto slash = path.rfind('/', end == 0 ? 0 : end - 1);
    if (slash == std::string::npos) return true;
    // A slash at 0 means the root, for which substr would give an empty path.
    const std::string parent = slash == 0 ? std::string(1, '/') : path.substr(0, slash);
    struct stat info;
    return stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void SetLastErrorForPath(int error, const std::string& path, DWORD existsCode) {
    // The parent check may change errno, but error is a copy, so the original failure is still
    // reported. For "x/y/z", a missing x/y gives ERROR_PATH_NOT_FOUND, an existing one
    // ERROR_FILE_NOT_FOUND.
    if (error == ENOENT && !ParentDirectoryExists(path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return;
    }
    SetLastError(Win32ErrorFromErrno(error, existsCode));
}

}  // namespace PosixFiles
