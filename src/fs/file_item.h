// FileItem: the information record of one file or directory as a directory search found it
// (attributes, times, size, name), with its location. A snapshot: only Query refreshes it.
#pragma once

#include <cstdint>

#include "fs/file_location.h"
#include "platform/win32.h"
#include "time/calendar.h"

namespace WindowsPlatform {
class FileWritingPath;
}

class FileItem {
public:
    // Not valid, data zero, location empty.
    FileItem();
    // Queries the location; raises FileItemError when nothing is there.
    explicit FileItem(const FileLocation& location);

    // Stores the location and looks it up; false when nothing is there. Never raises for a
    // missing entry. A wildcard location finds its first match.
    bool Query(const FileLocation& location);
    // Raises FileItemError (code 0) unless the last query found the entry.
    void EnsureValid() const;

    bool IsValid() const { return valid; }
    const FileLocation& Location() const { return location; }
    FileName Name() const { return location.Name(); }
    // The name the search reported for the entry, as UTF-8 (invalid UTF-16 replaced).
    ByteString FoundName() const;
    DWORD Attributes() const { return data.dwFileAttributes; }
    bool IsDirectory() const { return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    // The length in bytes the search reported; 0 for a directory.
    uint64_t Size() const {
        return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    }
    // The last-write time; raises FileItemError when not valid.
    Time LastWriteTime() const;
    // Stores the time and sets it as the file's last-write time on disk, clearing a read-only
    // attribute for the moment. Creation and last-access times stay. Raises FileItemError
    // (code 0) for any failure, also for a time no file time holds (before 1601); a directory
    // cannot be set this way.
    void SetLastWriteTime(Time time);

private:
    friend class FileLoop;  // fills the record while enumerating

    void Find();

    bool valid = false;
    WIN32_FIND_DATAW data;
    FileLocation location;
};

// Sets the last-write time of a file through the handle it is open for writing with, adjusted
// for FAT as FileItem::SetLastWriteTime does; spares reopening it by name. Raises FileItemError
// (code 0) for a time no file time holds and when the system refuses.
void SetLastWriteTime(const WindowsPlatform::FileWritingPath& file, Time time);

// Sets the last-write time of the folder at location, adjusted for FAT as FileItem's is; a link
// there is not followed. parent: the folder handle that holds location's last name
// (OpenFolderInside), so that no link on the way is followed either; null: location by path.
// Raises FileItemError (code 0) for a time no file time holds and when the system refuses.
void SetFolderLastWriteTime(HANDLE parent, const FileLocation& location, Time time);
