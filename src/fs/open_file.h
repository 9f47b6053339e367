// Open files: a Win32 file handle owned together with the location it was opened from, so that
// every failure can name the file. FileReadingPath opens an existing file for reading;
// FileWritingPath creates or truncates one and opens it for reading and writing.
#pragma once

#include <cstdint>

#include "fs/file_location.h"
#include "platform/win32.h"

namespace WindowsPlatform {

class FileReadingPath {
public:
    // A closed object with an empty location.
    FileReadingPath() = default;
    // Opens for reading; failures propagate (FileNotFoundError for a missing file, ...), and a
    // handle the refused open left (a device or pipe) is closed, as no destructor runs for it.
    explicit FileReadingPath(const FileLocation& location);
    FileReadingPath(const FileReadingPath&) = delete;
    FileReadingPath& operator=(const FileReadingPath&) = delete;
    // Closes an open handle; a failure to close is dropped here (call Close() to see it).
    virtual ~FileReadingPath();

    // Opens an existing file for reading (share: read). Only called on a closed object.
    // Raises through the handle table; FilePermissionError (code 5) for a device or pipe, whose
    // handle then stays open until Close() or destruction.
    virtual void OpenForReading(const FileLocation& location);
    // The same, where folder is not null, opening the location's last name inside that folder
    // handle (CreateFileInside), which must hold it: a link there is refused (1921), not followed.
    void OpenForReadingInside(HANDLE folder, const FileLocation& location);
    // Closes the handle if one is open; raises through the handle table when that fails.
    void Close();
    // The file's length in bytes.
    uint64_t Size() const;
    // Moves the file pointer to an absolute position; false when that failed.
    bool SeekTo(uint64_t position) const;
    // Where the open file lies, every link on the way resolved (GetFinalPathNameByHandleW,
    // without the "\\?\" prefix). Raises through the handle table.
    FileLocation FinalLocation() const;

    const FileLocation& Location() const { return location; }
    HANDLE Handle() const { return handle; }

protected:
    // replaceLinked: an existing file with other names (hard links) is unlinked and created
    // anew instead of truncated, so the other names keep their content. shownAs, when not null,
    // is the location failures and Location() name instead of where.
    // folder, when not null, is a folder handle (OpenFolderInside) that holds where: the entry
    // of where's last name is opened inside it, never through a link.
    void Open(const FileLocation& where, DWORD access, DWORD disposition, DWORD shareMode,
              DWORD flags = FILE_ATTRIBUTE_NORMAL, bool replaceLinked = false,
              const FileLocation* shownAs = nullptr, HANDLE folder = nullptr);

private:
    // Closes an open handle without a word, before a failure is raised.
    void Abandon() noexcept;

    FileLocation location;
    HANDLE handle = nullptr;
};

class FileWritingPath : public FileReadingPath {
public:
    FileWritingPath() = default;
    // Creates or truncates the file and opens it for reading and writing; on failure as the
    // reading constructor.
    explicit FileWritingPath(const FileLocation& location);
    ~FileWritingPath() override = default;

    // Closes any open handle, then creates the file or truncates the existing one in place (it
    // keeps its attributes and creation time). Share: read.
    void OpenForWriting(const FileLocation& location);
    // The same, but never through a link at the location itself: Windows opens the link (not
    // its target), the POSIX layer refuses it with 1921, raised as FileIOError. An existing file
    // with other hard links is not truncated but unlinked and created anew (without its old
    // attributes), so the other names keep their content; a read-only one is still refused.
    void OpenForWritingNotFollowing(const FileLocation& location);
    // The same, where folder is not null, opening the location's last name inside that folder
    // handle (OpenFolderInside), which must hold it: no link on the way can redirect the open.
    void OpenForWritingInside(HANDLE folder, const FileLocation& location);
    // Opens an existing file for reading and writing without changing it (share: read), to learn
    // whether it may be written; refused as OpenForWriting refuses it.
    void OpenExistingForWriting(const FileLocation& location);
    // Creates the file when nothing has its name and returns true; otherwise opens the existing
    // entry for reading and writing without changing it and returns false, refused as
    // OpenForWritingInside refuses it (a read-only file, a folder, a link, a device, a file held
    // open without sharing). Never through a link; folder as for OpenForWritingInside. Share:
    // read; a file it creates also delete, so that it can be removed while it is written.
    bool OpenNewOrExistingInside(HANDLE folder, const FileLocation& location);
    // Creates a file at path that must not exist yet (80 otherwise), which may be deleted or
    // renamed while it is open (share: read, delete). Failures and Location() name shownAs.
    // folder, when not null, is the folder handle that holds path (OpenFolderInside).
    void CreateNew(const FileLocation& path, const FileLocation& shownAs, HANDLE folder = nullptr);
    // Puts the written data on the disk; raises through the flush table.
    void Flush();
    // Writes the size bytes at begin from position on, in as many calls as the system takes;
    // raises through the write table (a failed seek too), and FileIOError (code 0) for a write that
    // takes nothing.
    void WriteAt(uint64_t position, const uint8_t* begin, size_t size);
    // Closes the file, when open, and deletes it at Location(); never raises: a clean-up that
    // fails leaves the file.
    void Discard() noexcept;
};

}  // namespace WindowsPlatform
