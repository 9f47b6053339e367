// The Win32 file calls on POSIX: open files as descriptors behind registered handles, and the
// path operations (attributes, directories, deletion). Share modes hold between this process's
// handles (see RegisterFile).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/posix/background_close.h"
#include "platform/posix/entry_info.h"
#include "platform/posix/error_map.h"
#include "platform/posix/handles.h"
#include "platform/posix/paths.h"
#include "platform/win32.h"

using namespace PosixFiles;

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// A read-only entry refuses writing and deletion as on Windows, also to a privileged user who
// could otherwise ignore the mode bits.
bool IsReadOnlyFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0;
}

// DeleteFileW's refusals, setting the last error: a directory is not a file to delete, a
// read-only file must first be made writable, and an open handle must share deletion.
bool RefusesDeletion(const struct stat& own) {
    if (S_ISDIR(own.st_mode) || IsReadOnlyFile(own)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return true;
    }
    if (!SharesDeletion(own.st_dev, own.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return true;
    }
    return false;
}

// Non-blocking so that opening a FIFO does not wait for its other end; the caller clears the
// flag again where it matters (not on a regular file, which ignores it).
// folder: AT_FDCWD for a path, else the descriptor of the folder that holds path.
int OpenDescriptor(int folder, const std::string& path, int flags) {
    int fd;
    do {
        fd = openat(folder, path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Before an existing entry is opened for writing: a read-only file or a directory is refused
// with the last error set, as Win32 refuses them. Inside a folder a link is looked at itself
// (the open then refuses it as a link); a path's link is judged by what it leads to.
bool RefusesWriting(int folder, const std::string& path) {
    struct stat info;
    const int follow = folder == AT_FDCWD ? 0 : AT_SYMLINK_NOFOLLOW;
    if (fstatat(folder, path.c_str(), &info, follow) != 0) return false;
    if (!IsReadOnlyFile(info) && !S_ISDIR(info.st_mode)) return false;
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

constexpr int kRefused = -2;

// Opens per the disposition; existed tells whether the file was there before. Nothing is cut
// here: an existing file that the disposition empties comes back whole, so that an open refused
// for its share mode leaves it as it was. Returns kRefused with the last error set when an
// existing entry may not be written.
int OpenWithDisposition(int folder, const std::string& path, int accessFlags, bool canWrite,
                        DWORD disposition, bool& existed) {
    existed = false;
    switch (disposition) {
        case CREATE_NEW:
            return OpenDescriptor(folder, path, accessFlags | O_CREAT | O_EXCL);
        case OPEN_EXISTING:
        case TRUNCATE_EXISTING:
            existed = true;
            return OpenDescriptor(folder, path, accessFlags);
        case OPEN_ALWAYS:
        case CREATE_ALWAYS: {
            // Create exclusively first, so the result says truthfully whether it existed; retry
            // when the file appears or vanishes between the two calls. A file made here is new,
            // so only an existing one needs the read-only check.
            for (int attempt = 0; attempt < 8; ++attempt) {
                int fd = OpenDescriptor(folder, path, accessFlags | O_CREAT | O_EXCL);
                if (fd >= 0 || errno != EEXIST) return fd;
                if (canWrite && RefusesWriting(folder, path)) return kRefused;
                fd = OpenDescriptor(folder, path, accessFlags);
                if (fd >= 0 || errno != ENOENT) {
                    existed = true;
                    return fd;
                }
            }
            return -1;  // still ENOENT: e.g. a link whose target is missing
        }
        default:
            errno = EINVAL;
            return -1;
    }
}

// Empties the file behind an open descriptor; a handle without write access cuts through its
// path, as Windows lets CREATE_ALWAYS replace a file opened for reading only.
bool Truncate(int fd, bool canWrite, const std::string& path) {
    int result;
    do {
        result = canWrite ? ftruncate(fd, 0) : truncate(path.c_str(), 0);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

BOOL FailWithErrno(int error, DWORD existsCode = ERROR_ALREADY_EXISTS) {
    SetLastError(Win32ErrorFromErrno(error, existsCode));
    return FALSE;
}

}  // namespace

namespace {

// CreateFileW of posixPath, a path (folder AT_FDCWD) or a name inside the folder's descriptor.
HANDLE CreateFileAt(int folder, const std::string& posixPath, DWORD access, DWORD shareMode,
                    DWORD disposition, DWORD flagsAndAttributes) {
    const bool inside = folder != AT_FDCWD;
    const bool canRead = (access & GENERIC_READ) != 0;
    const bool canWrite = (access & GENERIC_WRITE) != 0;
    if ((disposition == TRUNCATE_EXISTING && !canWrite) || disposition < CREATE_NEW ||
        disposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Windows would open a link itself; a symbolic link cannot be opened here, so it is refused
    // (ELOOP, 1921) rather than followed.
    const bool noFollow = (flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT) != 0;
    // CREATE_NEW refuses every existing entry with 80 by itself (O_EXCL).
    if (canWrite && (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) &&
        RefusesWriting(folder, posixPath)) {
        return INVALID_HANDLE_VALUE;
    }
    const int accessFlags =
        (canWrite ? (canRead ? O_RDWR : O_WRONLY) : O_RDONLY) | (noFollow ? O_NOFOLLOW : 0);
    bool existed;
    const int fd =
        OpenWithDisposition(folder, posixPath, accessFlags, canWrite, disposition, existed);
    if (fd == kRefused) return INVALID_HANDLE_VALUE;
    if (fd < 0) {
        // A socket cannot be opened at all; it is refused as a pipe would be by the callers.
        struct stat entry;
        if (errno == ENXIO && fstatat(folder, posixPath.c_str(), &entry, 0) == 0 &&
            S_ISSOCK(entry.st_mode)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if (inside) {
            FailWithErrno(errno, ERROR_FILE_EXISTS);
        } else {
            SetLastErrorForPath(errno, posixPath, ERROR_FILE_EXISTS);
        }
        return INVALID_HANDLE_VALUE;
    }
    struct stat info;
    const bool backupSemantics = (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) != 0;
    if (fstat(fd, &info) != 0 || (S_ISDIR(info.st_mode) && !backupSemantics)) {
        // Without backup semantics Win32 does not open directories.
        const DWORD code = S_ISDIR(info.st_mode) ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno);
        close(fd);
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    if (S_ISDIR(info.st_mode)) {
        // No data access: a directory handle takes no part in share checks.
        const HANDLE handle =
            Register(new FileObject(fd, false, false, info, FILE_SHARE_READ | FILE_SHARE_WRITE));
        if (handle != INVALID_HANDLE_VALUE) SetLastError(ERROR_SUCCESS);
        return handle;
    }
    if (!S_ISREG(info.st_mode)) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The share check comes before anything is cut, as on Windows.
    const HANDLE handle = RegisterFile(new FileObject(fd, canRead, canWrite, info, shareMode));
    if (handle == nullptr) return INVALID_HANDLE_VALUE;
    const bool empties = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    if (existed && empties && S_ISREG(info.st_mode) && !Truncate(fd, canWrite, posixPath)) {
        const DWORD code = Win32ErrorFromErrno(errno);
        Release(handle, HandleObject::Kind::File);
        SetLastError(code);
        return INVALID_HANDLE_VALUE;
    }
    const bool reportsExisting = disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS;
    SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

// The file behind handle when it was opened with write access; null with the last error set
// otherwise (6 for no file handle, 5 without write access).
FileObject* FindWritableFile(HANDLE handle) {
    FileObject* object = FindFile(handle);
    if (object != nullptr && !object->canWrite) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return object;
}

// The descriptor of a folder handle OpenFolderInside gave, or of the folder a search lists; -1
// with the last error 6 for anything else.
int FolderDescriptor(HANDLE folder) {
    if (const SearchObject* search = FindSearch(folder); search != nullptr) {
        if (search->directory != nullptr) return dirfd(search->directory);
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    const FileObject* object = FindFile(folder);
    if (object == nullptr) return -1;
    if (!S_ISDIR(object->type)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return object->fd;
}

}  // namespace

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES /*security*/,
                   DWORD disposition, DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
    std::string posixPath;
    if (!ToPosixPath(path, posixPath)) return INVALID_HANDLE_VALUE;
    return CreateFileAt(AT_FDCWD, posixPath, access, shareMode, disposition, flagsAndAttributes);
}

HANDLE CreateFileInside(HANDLE folder, LPCWSTR name, DWORD access, DWORD shareMode,
                        DWORD disposition) {
    const int at = FolderDescriptor(folder);
    if (at < 0) return INVALID_HANDLE_VALUE;
    // An emptied file is cut through a descriptor that may write: there is no path to cut by.
    if ((access & GENERIC_WRITE) == 0 && disposition != OPEN_EXISTING &&
        disposition != CREATE_NEW) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string posixName;
    if (!ToNameInside(at, name, posixName)) return INVALID_HANDLE_VALUE;
    return CreateFileAt(at, posixName, access, shareMode, disposition,
                        FILE_FLAG_OPEN_REPARSE_POINT);
}

BOOL SetFolderTimeInside(HANDLE folder, LPCWSTR name, const FILETIME* lastWrite) {
    const int at = FolderDescriptor(folder);
    if (at < 0) return FALSE;
    std::string posixName;
    if (!ToNameInside(at, name, posixName)) return FALSE;
    struct stat own;
    if (fstatat(at, posixName.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
        return FALSE;
    }
    if (S_ISLNK(own.st_mode)) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return FALSE;
    }
    if (!S_ISDIR(own.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    // Not followed either should a link take the folder's place after the look above.
    const timespec times[2] = {{0, UTIME_OMIT}, FromFileTime(*lastWrite)};
    return utimensat(at, posixName.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0 ? TRUE
                                                                             : FailWithErrno(errno);
}

BOOL DeleteFileInside(HANDLE folder, LPCWSTR name) {
    const int at = FolderDescriptor(folder);
    if (at < 0) return FALSE;
    std::string posixName;
    if (!ToNameInside(at, name, posixName)) return FALSE;
    struct stat own;
    if (fstatat(at, posixName.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return FailWithErrno(errno);
    if (RefusesDeletion(own)) return FALSE;
    return unlinkat(at, posixName.c_str(), 0) == 0 ? TRUE : FailWithErrno(errno);
}

namespace {

// A standard handle is read and written in sequence, as Windows does with a pipe's: one call of
// the system each time.
BOOL TransferStandard(int fd, bool reading, void* buffer, DWORD count, LPDWORD done) {
    for (;;) {
        const ssize_t n = reading ? ::read(fd, buffer, count) : ::write(fd, buffer, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailWithErrno(errno);
        if (done != nullptr) *done = static_cast<DWORD>(n);
        return TRUE;
    }
}

}  // namespace

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED /*overlapped*/) {
    if (read != nullptr) *read = 0;
    const int standard = StandardDescriptor(file);
    if (standard >= 0) return TransferStandard(standard, true, buffer, toRead, read);
    FileObject* object = FindFile(file);
    if (object == nullptr) return FALSE;
    if (!object->canRead) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    const bool isDisk = object->IsRegular();
    auto* out = static_cast<char*>(buffer);
    DWORD done = 0;
    // A disk file gives all that is asked unless the end comes first; a pipe or device gives
    // what one read brings.
    while (done < toRead) {
        const ssize_t n = ::read(object->fd, out + done, toRead - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (read != nullptr) *read = done;
            return FailWithErrno(errno);
        }
        done += static_cast<DWORD>(n);
        if (isDisk) object->position += static_cast<uint64_t>(n);
        if (n == 0 || !isDisk) break;
    }
    if (read != nullptr) *read = done;
    return TRUE;
}

namespace {

// The most one write() to a file takes. Larger writes fill new page-cache pages in larger
// blocks, and in the virtual machine measured those were often slow to touch, as if the host had
// taken them back: extracting 256 MiB took 0.2-0.55 s instead of 0.08 s in 11 of 40 runs with
// 1 MiB writes and 3 of 30 with 256 KiB ones, and in none of 70 with 64 KiB ones, which cost
// nothing measurable when the runs were fast.
constexpr DWORD kMaxWritePiece = 64 * 1024;

}  // namespace

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED /*overlapped*/) {
    if (written != nullptr) *written = 0;
    const int standard = StandardDescriptor(file);
    if (standard >= 0) {
        auto* in = static_cast<const char*>(buffer);
        DWORD done = 0;
        while (done < toWrite) {
            DWORD part = 0;
            if (!TransferStandard(standard, false, const_cast<char*>(in + done), toWrite - done,
                                  &part)) {
                if (written != nullptr) *written = done;
                return FALSE;
            }
            if (part == 0) {  // no progress and no reason, as for a file
                if (written != nullptr) *written = done;
                SetLastError(ERROR_DISK_FULL);
                return FALSE;
            }
            done += part;
        }
        if (written != nullptr) *written = done;
        return TRUE;
    }
    FileObject* object = FindWritableFile(file);
    if (object == nullptr) return FALSE;
    const auto* in = static_cast<const char*>(buffer);
    DWORD done = 0;
    while (done < toWrite) {
        const ssize_t n = ::write(object->fd, in + done, std::min(toWrite - done, kMaxWritePiece));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (written != nullptr) *written = done;
            return FailWithErrno(errno);
        }
        if (n == 0) {  // no progress and no reason: treat as a full device
            if (written != nullptr) *written = done;
            SetLastError(ERROR_DISK_FULL);
            return FALSE;
        }
        done += static_cast<DWORD>(n);
        if (object->IsRegular()) object->position += static_cast<uint64_t>(n);
    }
    if (written != nullptr) *written = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
    FileObject* object = FindFile(file);
    if (object == nullptr) return INVALID_SET_FILE_POINTER;
    // With a high part the distance is 64-bit; without, the low part is signed.
    const int64_t offset =
        distanceHigh != nullptr
            ? static_cast<int64_t>(
                  (static_cast<uint64_t>(static_cast<uint32_t>(*distanceHigh)) << 32) |
                  static_cast<uint32_t>(distance))
            : static_cast<int64_t>(distance);
    int64_t base;
    switch (moveMethod) {
        case FILE_BEGIN:
            base = 0;
            break;
        case FILE_CURRENT:
            base = object->IsRegular() ? static_cast<int64_t>(object->position)
                                       : lseek(object->fd, 0, SEEK_CUR);
            break;
        case FILE_END: {
            struct stat info;
            base = fstat(object->fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
            break;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_SET_FILE_POINTER;
    }
    if (base < 0) {
        SetLastError(Win32ErrorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
    }
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    const int64_t target = base + offset;
    // Without a high part the new position must fit in the 32-bit result; the pointer stays.
    if (distanceHigh == nullptr && target > 0xFFFFFFFFll) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    uint64_t position;
    if (object->IsRegular() && static_cast<uint64_t>(target) == object->position) {
        position = object->position;  // already there: a positioned call per read stays one call
    } else {
        const off_t reached = lseek(object->fd, static_cast<off_t>(target), SEEK_SET);
        if (reached < 0) {
            SetLastError(Win32ErrorFromErrno(errno));
            return INVALID_SET_FILE_POINTER;
        }
        position = static_cast<uint64_t>(reached);
        if (object->IsRegular()) object->position = position;
    }
    if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position >> 32);
    // A low part of 0xFFFFFFFF is told from a failure by the last error 0.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(position);
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
    FileObject* object = FindFile(file);
    if (object == nullptr) return INVALID_FILE_SIZE;
    // Other processes are not kept out here as on Windows; such a handle reports the size Windows
    // would, the one at its open, without asking the system again.
    uint64_t size = object->openedSize;
    if (!object->KeepsItsSize()) {
        struct stat info;
        if (fstat(object->fd, &info) != 0) {
            SetLastError(Win32ErrorFromErrno(errno));
            return INVALID_FILE_SIZE;
        }
        size = static_cast<uint64_t>(info.st_size);
    }
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size);
}

BOOL SetEndOfFile(HANDLE file) {
    FileObject* object = FindWritableFile(file);
    if (object == nullptr) return FALSE;
    const off_t position =
        object->IsRegular() ? static_cast<off_t>(object->position) : lseek(object->fd, 0, SEEK_CUR);
    if (position < 0) return FailWithErrno(errno);
    int result;
    do {
        result = ftruncate(object->fd, position);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? TRUE : FailWithErrno(errno);
}

BOOL FlushFileBuffers(HANDLE file) {
    FileObject* object = FindWritableFile(file);
    if (object == nullptr) return FALSE;
    return fsync(object->fd) == 0 ? TRUE : FailWithErrno(errno);
}

BOOL StartWriteBehind(HANDLE file) {
    FileObject* object = FindWritableFile(file);
    if (object == nullptr) return FALSE;
    // Only regular files have data of their own to write back.
    if (!object->IsRegular()) return TRUE;
    if (sync_file_range(object->fd, 0, 0, SYNC_FILE_RANGE_WRITE) != 0) return FailWithErrno(errno);
    return TRUE;
}

BOOL CloseHandle(HANDLE object) {
    return Release(object, HandleObject::Kind::File) ? TRUE : FALSE;
}

DWORD GetFileType(HANDLE file) {
    mode_t type = 0;
    const int standard = StandardDescriptor(file);
    if (standard >= 0) {
        struct stat own;
        if (fstat(standard, &own) != 0) {
            FailWithErrno(errno);
            return FILE_TYPE_UNKNOWN;
        }
        type = own.st_mode;
    } else {
        FileObject* object = FindFile(file);
        if (object == nullptr) return FILE_TYPE_UNKNOWN;
        type = object->type;
    }
    if (S_ISREG(type) || S_ISDIR(type)) return FILE_TYPE_DISK;
    // A block device is a device here, not a file of a disk: reading it as one would store
    // a disk's contents, or nothing, in place of a file.
    if (S_ISCHR(type) || S_ISBLK(type)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(type) || S_ISSOCK(type)) return FILE_TYPE_PIPE;
    SetLastError(ERROR_SUCCESS);  // an unknown type is no failure
    return FILE_TYPE_UNKNOWN;
}

BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info) {
    FileObject* object = FindFile(file);
    if (object == nullptr) return FALSE;
    if (info == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat own;
    if (fstat(object->fd, &own) != 0) return FailWithErrno(errno);
    BY_HANDLE_FILE_INFORMATION result{};
    if (S_ISDIR(own.st_mode)) result.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((own.st_mode & S_IWUSR) == 0) result.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (result.dwFileAttributes == 0) result.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
    result.ftCreationTime = ToFileTime(own.st_mtim);
    result.ftLastAccessTime = ToFileTime(own.st_atim);
    result.ftLastWriteTime = ToFileTime(own.st_mtim);
    const auto device = static_cast<uint64_t>(own.st_dev);
    result.dwVolumeSerialNumber = static_cast<DWORD>(device ^ (device >> 32));
    const auto size = static_cast<uint64_t>(own.st_size);
    result.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    result.nFileSizeLow = static_cast<DWORD>(size);
    result.nNumberOfLinks = static_cast<DWORD>(own.st_nlink);
    const auto index = static_cast<uint64_t>(own.st_ino);
    result.nFileIndexHigh = static_cast<DWORD>(index >> 32);
    result.nFileIndexLow = static_cast<DWORD>(index);
    *info = result;
    return TRUE;
}

BOOL GetFileInformationByHandleEx(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info,
                                  DWORD size) {
    FileObject* object = FindFile(file);
    if (object == nullptr) return FALSE;
    if (infoClass != FileBasicInfo || info == nullptr || size != sizeof(FILE_BASIC_INFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat own;
    if (fstat(object->fd, &own) != 0) return FailWithErrno(errno);
    const auto time = [](const timespec& at) {
        const FILETIME value = ToFileTime(at);
        LARGE_INTEGER result;
        result.QuadPart = static_cast<int64_t>((static_cast<uint64_t>(value.dwHighDateTime) << 32) |
                                               value.dwLowDateTime);
        return result;
    };
    FILE_BASIC_INFO result{};
    result.CreationTime = time(own.st_mtim);
    result.LastAccessTime = time(own.st_atim);
    result.LastWriteTime = time(own.st_mtim);
    result.ChangeTime = time(own.st_ctim);
    if (S_ISDIR(own.st_mode)) result.FileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
    if ((own.st_mode & S_IWUSR) == 0) result.FileAttributes |= FILE_ATTRIBUTE_READONLY;
    if (result.FileAttributes == 0) result.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    *static_cast<FILE_BASIC_INFO*>(info) = result;
    return TRUE;
}

BOOL SetFileTime(HANDLE file, const FILETIME* /*creation*/, const FILETIME* lastAccess,
                 const FILETIME* lastWrite) {
    FileObject* object = FindFile(file);
    if (object == nullptr) return FALSE;
    // There is no creation time to change; a null time stays as it is.
    timespec times[2];
    times[0] = lastAccess != nullptr ? FromFileTime(*lastAccess) : timespec{0, UTIME_OMIT};
    times[1] = lastWrite != nullptr ? FromFileTime(*lastWrite) : timespec{0, UTIME_OMIT};
    return futimens(object->fd, times) == 0 ? TRUE : FailWithErrno(errno);
}

DWORD GetFileAttributesW(LPCWSTR path) {
    std::string posixPath;
    if (!ToPosixPath(path, posixPath)) return INVALID_FILE_ATTRIBUTES;
    DWORD attributes;
    if (!ReadAttributes(posixPath, attributes)) {
        SetLastErrorForPath(errno, posixPath);
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributes;
}

BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes) {
    std::string posixPath;
    if (!ToPosixPath(path, posixPath)) return FALSE;
    struct stat info;
    if (stat(posixPath.c_str(), &info) != 0) {
        SetLastErrorForPath(errno, posixPath);
        return FALSE;
    }
    // Only the read-only bit has a POSIX meaning: it removes or restores write permission.
    mode_t mode = info.st_mode & 07777;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        mode &= ~kWriteBits;
    } else if ((mode & S_IWUSR) == 0) {
        mode |= S_IWUSR;
    }
    if (mode == (info.st_mode & 07777)) return TRUE;
    if (chmod(posixPath.c_str(), mode) != 0) {
        SetLastErrorForPath(errno, posixPath);
        return FALSE;
    }
    return TRUE;
}

BOOL SetFileInformationByHandle(HANDLE file, FILE_INFO_BY_HANDLE_CLASS infoClass, LPVOID info,
                                DWORD size) {
    const auto* basic = static_cast<const FILE_BASIC_INFO*>(info);
    if (infoClass != FileBasicInfo || size < sizeof(FILE_BASIC_INFO) || basic == nullptr ||
        basic->CreationTime.QuadPart != 0 || basic->LastAccessTime.QuadPart != 0 ||
        basic->LastWriteTime.QuadPart != 0 || basic->ChangeTime.QuadPart != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FileObject* object = FindFile(file);
    if (object == nullptr) return FALSE;
    if (basic->FileAttributes == 0) return TRUE;
    struct stat own;
    if (fstat(object->fd, &own) != 0) return FailWithErrno(errno);
    mode_t mode = own.st_mode & 07777;
    if ((basic->FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        mode &= ~kWriteBits;
    } else if ((mode & S_IWUSR) == 0) {
        mode |= S_IWUSR;
    }
    if (mode == (own.st_mode & 07777)) return TRUE;
    return fchmod(object->fd, mode) == 0 ? TRUE : FailWithErrno(errno);
}

BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES /*security*/) {
    std::string posixPath;
    if (!ToPosixPath(path, posixPath)) return FALSE;
    if (mkdir(posixPath.c_str(), 0777) != 0) {
        // A missing parent is "path not found" for a directory being made.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR path) {
    std::string posixPath;
    if (!ToPosixPath(path, posixPath)) return FALSE;
    struct stat own;
    if (lstat(posixPath.c_str(), &own) != 0) {
        SetLastErrorForPath(errno, posixPath);
        return FALSE;
    }
    if (S_ISLNK(own.st_mode)) {
        // A link to a directory is removed itself, as Win32 removes a directory link.
        struct stat target;
        if (stat(posixPath.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        return unlink(posixPath.c_str()) == 0 ? TRUE : FailWithErrno(errno);
    }
    if (!S_ISDIR(own.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (rmdir(posixPath.c_str()) != 0) {
        SetLastError(errno == EEXIST ? ERROR_DIR_NOT_EMPTY : Win32ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR path) {
    std::string posixPath;
    if (!ToPosixPath(path, posixPath)) return FALSE;
    struct stat own;
    if (lstat(posixPath.c_str(), &own) != 0) {
        SetLastErrorForPath(errno, posixPath);
        return FALSE;
    }
    if (RefusesDeletion(own)) return FALSE;
    return unlink(posixPath.c_str()) == 0 ? TRUE : FailWithErrno(errno);
}

namespace {

// ReplaceFileKeeping of two entries of folder (AT_FDCWD: two paths). Neither name is followed.
BOOL ReplaceAt(int folder, const std::string& replaced, const std::string& replacement) {
    const auto fail = [&](int error, const std::string& path) {
        if (folder == AT_FDCWD) {
            SetLastErrorForPath(error, path);
        } else {
            SetLastError(Win32ErrorFromErrno(error));
        }
        return FALSE;
    };
    // The replaced file is held until after the rename, so that freeing its blocks (a wait for
    // the device where the file system discards them) happens on a closing thread, not here.
    // Without a descriptor to spare it is only examined.
    int held;
    do {
        held = openat(folder, replaced.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    } while (held < 0 && errno == EINTR);
    struct HeldFile {
        int fd;
        bool replaced = false;
        ~HeldFile() {
            if (fd < 0) return;
            if (replaced) {
                CloseInBackground(fd);
            } else {
                close(fd);
            }
        }
    } hold{held};
    struct stat old;
    if (held >= 0 ? fstat(held, &old) != 0
                  : fstatat(folder, replaced.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(errno, replaced);
    }
    struct stat fresh;
    if (fstatat(folder, replacement.c_str(), &fresh, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(errno, replacement);
    }
    if (S_ISLNK(old.st_mode) || S_ISLNK(fresh.st_mode)) {
        SetLastError(ERROR_CANT_RESOLVE_FILENAME);
        return FALSE;
    }
    // A read-only file is replaced too, its mode (without the write bits) going to the new one.
    if (!S_ISREG(old.st_mode) || !S_ISREG(fresh.st_mode) || IsHeldOpen(old.st_dev, old.st_ino)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!SharesDeletion(fresh.st_dev, fresh.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    // Owner first: a change of owner clears the set-id bits the mode then restores. An owner the
    // process may not give the file stays its own, as with any copy it makes; the group may still
    // be one of its own.
    if ((old.st_uid != fresh.st_uid || old.st_gid != fresh.st_gid) &&
        fchownat(folder, replacement.c_str(), old.st_uid, old.st_gid, AT_SYMLINK_NOFOLLOW) != 0) {
        static_cast<void>(fchownat(folder, replacement.c_str(), static_cast<uid_t>(-1), old.st_gid,
                                   AT_SYMLINK_NOFOLLOW));
    }
    if ((old.st_mode & 07777) != (fresh.st_mode & 07777) &&
        fchmodat(folder, replacement.c_str(), old.st_mode & 07777, 0) != 0) {
        return fail(errno, replacement);
    }
    if (renameat(folder, replacement.c_str(), folder, replaced.c_str()) != 0)
        return fail(errno, replaced);
    hold.replaced = true;
    return TRUE;
}

}  // namespace

BOOL ReplaceFileKeeping(HANDLE folder, LPCWSTR replaced, LPCWSTR replacement) {
    std::string replacedName;
    std::string replacementName;
    if (folder == nullptr) {
        if (!ToPosixPath(replaced, replacedName) || !ToPosixPath(replacement, replacementName))
            return FALSE;
        return ReplaceAt(AT_FDCWD, replacedName, replacementName);
    }
    const int at = FolderDescriptor(folder);
    if (at < 0) return FALSE;
    if (!ToNameInside(at, replaced, replacedName) ||
        !ToNameInside(at, replacement, replacementName)) {
        return FALSE;
    }
    return ReplaceAt(at, replacedName, replacementName);
}

BOOL FlushFolder(HANDLE folder) {
    const int at = FolderDescriptor(folder);
    if (at < 0) return FALSE;
    // The folder's own handle may serve only to name entries (O_PATH), which cannot be flushed.
    int fd;
    do {
        fd = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return FailWithErrno(errno);
    const bool flushed = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    return flushed ? TRUE : FailWithErrno(error);
}

DWORD GetOpenFileLimit() {
    constexpr DWORD kNoLimit = DWORD{1} << 24;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > kNoLimit) {
        return kNoLimit;
    }
    return static_cast<DWORD>(limit.rlim_cur);
}

namespace {

// Puts the folder entry of path on the disk: the folder that holds it is flushed.
bool FlushFolderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    int fd;
    do {
        fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    const bool flushed = fsync(fd) == 0;
    const int error = errno;
    close(fd);
    errno = error;
    return flushed;
}

}  // namespace

BOOL MoveFileExW(LPCWSTR existing, LPCWSTR newName, DWORD flags) {
    std::string from;
    std::string to;
    if (!ToPosixPath(existing, from) || !ToPosixPath(newName, to)) return FALSE;
    struct stat source;
    if (lstat(from.c_str(), &source) != 0) {
        SetLastErrorForPath(errno, from);
        return FALSE;
    }
    if (!SharesDeletion(source.st_dev, source.st_ino)) {
        SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    struct stat target;
    if (lstat(to.c_str(), &target) == 0) {
        if ((flags & MOVEFILE_REPLACE_EXISTING) == 0) {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        // Windows replaces no folder, no read-only file and no file that is open at all, even
        // one open with FILE_SHARE_DELETE.
        if (S_ISDIR(target.st_mode) || IsReadOnlyFile(target) ||
            IsHeldOpen(target.st_dev, target.st_ino)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    if (rename(from.c_str(), to.c_str()) != 0) {
        SetLastErrorForPath(errno, to);
        return FALSE;
    }
    if ((flags & MOVEFILE_WRITE_THROUGH) != 0 && !FlushFolderOf(to)) return FailWithErrno(errno);
    return TRUE;
}
