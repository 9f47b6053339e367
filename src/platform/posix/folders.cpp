// Folders held open, and the names of entries inside them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/error_map.h"
#include "platform/posix/handles.h"
#include "platform/posix/paths.h"
#include "platform/win32.h"

using namespace PosixFiles;

namespace {

#ifdef O_PATH
// Enough to open entries inside the folder, and asks for no permission on the folder itself.
constexpr int kFolderAccess = O_PATH;
#else
constexpr int kFolderAccess = O_RDONLY;
#endif

bool ExistsInside(int folder, const std::string& name) {
    struct stat entry;
    return fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0;
}

// The code for a failed open of a folder: 1921 for a link, 267 for an entry that is no folder,
// 3 for a missing one.
DWORD FolderOpenError(int error, int folder, const std::string& name) {
    if (error == ENOENT) return ERROR_PATH_NOT_FOUND;
    if (error == ENOTDIR || error == ELOOP) {
        struct stat entry;
        // A path given whole is followed, as the open followed it.
        const int follow = folder == AT_FDCWD ? 0 : AT_SYMLINK_NOFOLLOW;
        if (fstatat(folder, name.c_str(), &entry, follow) == 0) {
            return S_ISLNK(entry.st_mode) ? ERROR_CANT_RESOLVE_FILENAME : ERROR_DIRECTORY;
        }
        // The path to the folder itself has no folder on the way.
        if (folder == AT_FDCWD) return ERROR_PATH_NOT_FOUND;
    }
    return Win32ErrorFromErrno(error);
}

HANDLE RegisterFolder(int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        close(fd);
        SetLastError(Win32ErrorFromErrno(error));
        return INVALID_HANDLE_VALUE;
    }
    // No data access: a folder handle takes no part in share checks.
    return Register(new FileObject(fd, false, false, info, FILE_SHARE_READ | FILE_SHARE_WRITE));
}

int OpenFolder(int folder, const std::string& path, int flags) {
    int fd;
    do {
        fd = openat(folder, path.c_str(), kFolderAccess | O_DIRECTORY | O_CLOEXEC | flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

namespace PosixFiles {

bool ToNameInside(int folder, LPCWSTR name, std::string& result) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    size_t length = 0;
    while (name[length] != 0) ++length;
    result = WideToUtf8Text(name, length);
    // One name, which can neither climb nor name the folder itself.
    if (result.empty() || result == "." || result == ".." ||
        result.find_first_of("/\\") != std::string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return false;
    }
    std::string legacy;
    for (const char c : result) {
        if (static_cast<unsigned char>(c) < 0x80) continue;
        if (Windows1252Name(result, legacy) && !ExistsInside(folder, result) &&
            ExistsInside(folder, legacy)) {
            result = legacy;
        }
        break;
    }
    return true;
}

}  // namespace PosixFiles

HANDLE OpenFolderInside(HANDLE folder, LPCWSTR name, BOOL create) {
    std::string path;
    int at = AT_FDCWD;
    int noFollow = 0;
    if (folder == nullptr) {
        if (!ToPosixPath(name, path)) return INVALID_HANDLE_VALUE;
    } else {
        const FileObject* object = FindFile(folder);
        if (object == nullptr) return INVALID_HANDLE_VALUE;
        if (!S_ISDIR(object->type)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return INVALID_HANDLE_VALUE;
        }
        at = object->fd;
        noFollow = O_NOFOLLOW;
        if (!ToNameInside(at, name, path)) return INVALID_HANDLE_VALUE;
    }
    // A folder made here can be removed or replaced before it is opened: then try again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = OpenFolder(at, path, noFollow);
        if (fd >= 0) return RegisterFolder(fd);
        if (errno != ENOENT || !create) break;
        if (mkdirat(at, path.c_str(), 0777) != 0 && errno != EEXIST) {
            SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
            return INVALID_HANDLE_VALUE;
        }
    }
    SetLastError(FolderOpenError(errno, at, path));
    return INVALID_HANDLE_VALUE;
}
