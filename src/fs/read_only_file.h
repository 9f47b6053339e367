// ReadOnlyFile: an existing file marked read-only (on POSIX: its owner may not write it) that an
// extraction replaces or writes over anyway, as tar does. It is looked at, and made writable or
// read-only, through a handle opened inside its folder, never through a link.
#pragma once

#include "fs/file_location.h"
#include "platform/win32.h"

class ReadOnlyFile {
public:
    // Opens the entry at location inside folder (OpenFolderInside; null: location as a path)
    // to look at it. Never raises: an entry that cannot be opened is no read-only file.
    ReadOnlyFile(HANDLE folder, const FileLocation& location);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Whether it is a regular file (no folder, no link) marked read-only.
    bool Is() const { return readOnly; }
    // Whether the file has other names (hard links), which share its mark.
    bool HasOtherNames() const { return links > 1; }
    // Clears the mark (Is() only) and lets go of the file, so that it may be opened for writing
    // (or, having other names, deleted and made anew); raises the handle table's error naming the
    // location. folder must still be open.
    void MakeWritable();
    // Sets the mark again after MakeWritable, on what the name now holds; never raises.
    void Restore() noexcept;

private:
    // Opens the entry to look at it and change its attributes; false when that fails.
    bool Open();
    void Close() noexcept;

    HANDLE folder;
    FileLocation location;
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD attributes = 0;
    DWORD links = 0;
    bool readOnly = false;
};
