// Stat data -> Win32 attributes, times and sizes.
#include "platform/posix/entry_info.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace PosixFiles {

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
// The gap is 369 years of 365 days plus 89 leap days: 134774 days of 86400 seconds.
constexpr int64_t kSecondsFrom1601To1970 = 11644473600;
constexpr DWORD kReparseTagSymlink = 0xA000000C;

// The link flag comes from own, the other bits from the target where there is one. A link to a
// read-only directory gives 0x400 | 0x10 | 0x01 = 0x411; a dangling link gives 0x400 alone.
DWORD Attributes(const struct stat& own, const struct stat* target) {
    DWORD attributes = 0;
    const struct stat& effective = target != nullptr ? *target : own;
    if (S_ISLNK(own.st_mode)) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (target != nullptr || !S_ISLNK(own.st_mode)) {
        if (S_ISDIR(effective.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
        if ((effective.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    }
    return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
}

// lstat, and for a symbolic link also stat of its target (target null when it dangles); path is
// taken inside folder (AT_FDCWD: as a path).
bool StatEntry(int folder, const std::string& path, struct stat& own, struct stat& target,
               bool& hasTarget) {
    if (fstatat(folder, path.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // A failing stat of the target only clears hasTarget: the entry itself was found, so the call
    // still succeeds, and target must not be read.
    hasTarget = !S_ISLNK(own.st_mode) || fstatat(folder, path.c_str(), &target, 0) == 0;
    if (!S_ISLNK(own.st_mode)) target = own;
    return true;
}

// StatEntry with the birth time where the system records one (else the last-write time); one
// statx call gives both for an entry that is no link.
bool StatEntryWithBirth(int folder, const std::string& path, struct stat& own, struct stat& target,
                        bool& hasTarget, timespec& birth) {
#if defined(STATX_BTIME)
    struct statx extended;
    if (statx(folder, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
              &extended) == 0) {
        // Only the mode, size and two times are copied below. The other fields, such as st_dev and
        // st_ino, stay zero and cannot identify the file.
        std::memset(&own, 0, sizeof own);
        own.st_mode = extended.stx_mode;
        own.st_size = static_cast<off_t>(extended.stx_size);
        own.st_atim = {static_cast<time_t>(extended.stx_atime.tv_sec),
                       static_cast<long>(extended.stx_atime.tv_nsec)};
        own.st_mtim = {static_cast<time_t>(extended.stx_mtime.tv_sec),
                       static_cast<long>(extended.stx_mtime.tv_nsec)};
        // statx can succeed without a birth time; the mask tells whether stx_btime was filled.
        birth = (extended.stx_mask & STATX_BTIME) != 0
                    ? timespec{static_cast<time_t>(extended.stx_btime.tv_sec),
                               static_cast<long>(extended.stx_btime.tv_nsec)}
                    : own.st_mtim;
        hasTarget = !S_ISLNK(own.st_mode) || fstatat(folder, path.c_str(), &target, 0) == 0;
        if (!S_ISLNK(own.st_mode)) target = own;
        return true;
    }
    // ENOSYS means the kernel lacks statx. Other errors, such as ENOENT, are final and reach the
    // caller through errno.
    if (errno != ENOSYS && errno != EINVAL) return false;  // else try the older calls
#endif
    if (!StatEntry(folder, path, own, target, hasTarget)) return false;
    birth = own.st_mtim;
    return true;
}

}  // namespace

FILETIME ToFileTime(const timespec& time) {
    const int64_t seconds = static_cast<int64_t>(time.tv_sec) + kSecondsFrom1601To1970;
    // A time before 1601 becomes 0; a negative count would wrap to a huge value in the unsigned
    // arithmetic below.
    if (seconds < 0) return FILETIME{0, 0};
    const uint64_t units = static_cast<uint64_t>(seconds) * kUnitsPerSecond +
                           static_cast<uint64_t>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
}

// The split into seconds and remainder happens while the count is still unsigned, so the remainder
// is never negative. Half a second before 1970 is 116444735995000000 units, which gives -1 seconds
// and 500000000 ns.
timespec FromFileTime(const FILETIME& time) {
    const uint64_t units = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    const int64_t seconds = static_cast<int64_t>(units / kUnitsPerSecond) - kSecondsFrom1601To1970;
    return timespec{static_cast<time_t>(seconds), static_cast<long>(units % kUnitsPerSecond) * 100};
}

bool ReadAttributes(const std::string& path, DWORD& attributes) {
    struct stat own, target;
    bool hasTarget;
    if (!StatEntry(AT_FDCWD, path, own, target, hasTarget)) return false;
    attributes = Attributes(own, hasTarget ? &target : nullptr);
    return true;
}

bool ReadFindData(int folder, const std::string& path, WIN32_FIND_DATAW& data) {
    struct stat own, target;
    bool hasTarget;
    timespec birth;
    if (!StatEntryWithBirth(folder, path, own, target, hasTarget, birth)) return false;
    // Cleared only after the entry was read, so a failure leaves data untouched. The zeros remain
    // as the size of anything but a regular file.
    std::memset(&data, 0, sizeof data);
    data.dwFileAttributes = Attributes(own, hasTarget ? &target : nullptr);
    if (S_ISLNK(own.st_mode)) data.dwReserved0 = kReparseTagSymlink;
    data.ftCreationTime = ToFileTime(birth);
    data.ftLastAccessTime = ToFileTime(own.st_atim);
    data.ftLastWriteTime = ToFileTime(own.st_mtim);
    if (S_ISREG(own.st_mode)) {
        // A file of 5 GiB (5368709120 bytes) gives a high part of 1 and a low part of 1073741824.
        const auto size = static_cast<uint64_t>(own.st_size);
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size);
    }
    return true;
}

}  // namespace PosixFiles
