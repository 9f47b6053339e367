#include "time/fat_volume.h"

#include <utility>

#include "errors/raising_conversion.h"
#include "platform/ascii_case.h"
#include "text/wide_string.h"

namespace {

constexpr DWORD kDriveNameSize = 64;
constexpr DWORD kShareNameSize = MAX_PATH + 1;

bool IsSeparator(uint8_t byte) {
    return byte == '/' || byte == '\\';
}

uint8_t LowerAscii(uint32_t unit) {
    return unit < 0x80 ? static_cast<uint8_t>(AsciiLower(unit)) : 0;
}

// Whether the zero-terminated `name` starts with "fat" (or is exactly "fat"), ignoring case.
template <typename Unit>
bool NamesFat(const Unit* name, bool whole) {
    // Stops at the first mismatch, so a name shorter than three units is not read past its zero.
    const char* fat = "fat";
    for (int i = 0; i < 3; ++i) {
        if (LowerAscii(static_cast<uint32_t>(name[i])) != static_cast<uint8_t>(fat[i]))
            return false;
    }
    return !whole || name[3] == 0;
}

// End of the path component starting at `from`.
const uint8_t* ComponentEnd(const uint8_t* from, const uint8_t* end) {
    while (from < end && !IsSeparator(*from)) ++from;
    return from;
}

}  // namespace

bool FatVolumeDetector::IsFatVolumePath(ConstByteRange path) {
    if (path.Length() < 3) return false;
    if (path.begin[1] == ':') {
        const uint8_t letter = AsciiLower(path.begin[0]);
        if (letter < 'a' || letter > 'z') return false;
        return IsFatDrive(letter, path.begin[0]);
    }
    if (IsSeparator(path.begin[0]) && IsSeparator(path.begin[1])) return IsFatShare(path);
    return false;
}

bool FatVolumeDetector::IsFatDrive(uint8_t letter, uint8_t asWritten) {
    std::atomic<Drive>& cached = drives[letter - 'a'];
    Drive drive = cached.load(std::memory_order_relaxed);  // the answer is the whole state
    if (drive == Drive::NotAsked) {
        // Always the drive's root: a drive-relative path ("C:x\y") lies on the same volume, and
        // asking for "C:x" would fail and leave the whole drive cached as not FAT.
        const char root[4] = {static_cast<char>(asWritten), ':', '\\', 0};
        char name[kDriveNameSize] = {};
        // The name is examined only if the call succeeded. A failure is stored as NotFat too, so a
        // drive that was not ready is not asked again by this detector.
        const bool fat = DriveFileSystemName(root, name, kDriveNameSize) && NamesFat(name, false);
        drive = fat ? Drive::Fat : Drive::NotFat;
        cached.store(drive, std::memory_order_relaxed);
    }
    return drive == Drive::Fat;
}

bool FatVolumeDetector::IsFatShare(ConstByteRange path) {
    // Skips the two leading separators; the caller has already checked them and the minimum length
    // of 3.
    const uint8_t* server = path.begin + 2;
    const uint8_t* serverEnd = ComponentEnd(server, path.end);
    // The server name must be non-empty and followed by a separator, which also makes the step to
    // serverEnd + 1 valid.
    if (serverEnd == server || serverEnd == path.end) return false;
    const uint8_t* share = serverEnd + 1;
    const uint8_t* shareEnd = ComponentEnd(share, path.end);
    if (shareEnd == share) return false;

    // "\\server\share\" with backslashes only, as the call requires.
    WideString root = Utf8ToWide(ConstByteRange(path.begin, shareEnd));
    // Together with the appended backslash, this turns "//srv/data/x.txt" into "\\srv\data\".
    for (WCHAR* unit = root.Begin(); unit != root.End(); ++unit) {
        if (*unit == '/') *unit = '\\';
    }
    const WCHAR backslash = '\\';
    root.Append(ConstWideRange(&backslash, &backslash + 1));
    // The string keeps no terminating zero of its own, and the call takes a bare pointer.
    WideString terminated = MakeZeroTerminated(std::move(root));

    WCHAR name[kShareNameSize] = {};
    return ShareFileSystemName(terminated.Begin(), name, kShareNameSize) && NamesFat(name, true);
}

BOOL FatVolumeDetector::DriveFileSystemName(LPCSTR root, LPSTR name, DWORD nameSize) {
    return GetVolumeInformationA(root, nullptr, 0, nullptr, nullptr, nullptr, name, nameSize);
}

BOOL FatVolumeDetector::ShareFileSystemName(LPCWSTR root, LPWSTR name, DWORD nameSize) {
    return GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, name, nameSize);
}

bool IsFatVolumePath(ConstByteRange path) {
    // Shared by all callers, so drive answers last for the rest of the process; C++ makes its
    // first initialisation thread-safe.
    static FatVolumeDetector detector;
    return detector.IsFatVolumePath(path);
}
