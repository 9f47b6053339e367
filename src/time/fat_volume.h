// Whether a path lies on a FAT volume, whose file times are local wall-clock times. Drive answers
// are cached per letter for the life of the detector; share answers are asked every time.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/byte_range.h"
#include "platform/win32.h"

class FatVolumeDetector {
public:
    FatVolumeDetector() = default;
    virtual ~FatVolumeDetector() = default;
    FatVolumeDetector(const FatVolumeDetector&) = delete;
    FatVolumeDetector& operator=(const FatVolumeDetector&) = delete;

    // `path` is UTF-8 with "\" or "/" as separators. "X:..." asks drive X's root "X:\" once; a
    // name starting with "fat" in any case (FAT, FAT32) counts. "\\server\share..." asks
    // "\\server\share\" every time; only the name "fat" itself counts. Relative and rooted
    // paths, and shares without a server or share name, are not FAT and ask nothing. A failed
    // question counts as not FAT. Safe on several threads at once (files are finished on
    // workers): two threads may both ask a drive not yet cached, and both get its answer.
    bool IsFatVolumePath(ConstByteRange path);

protected:
    // Both may be called on several threads at once.
    // GetVolumeInformationA asking only the file system name, into `name` of `nameSize` bytes.
    virtual BOOL DriveFileSystemName(LPCSTR root, LPSTR name, DWORD nameSize);
    // GetVolumeInformationW asking only the file system name, into `name` of `nameSize` units.
    virtual BOOL ShareFileSystemName(LPCWSTR root, LPWSTR name, DWORD nameSize);

private:
    enum class Drive : uint8_t { NotAsked, Fat, NotFat };

    // letter: lower case, for the cache; asWritten: as the path spells it, for the root.
    bool IsFatDrive(uint8_t letter, uint8_t asWritten);
    bool IsFatShare(ConstByteRange path);

    std::atomic<Drive> drives[26] = {};
};

// The process-wide detector over the system's volumes.
bool IsFatVolumePath(ConstByteRange path);
