// The objects behind POSIX HANDLE values: an open file (a file descriptor) or a directory search.
// Every live handle is registered, so a stale or foreign HANDLE is refused with 6, not followed.
// Open files are also indexed by device and inode, so that share modes hold between the handles
// of this process as Windows holds them.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/win32.h"

namespace PosixFiles {

class HandleObject {
public:
    enum class Kind { File, Search };
    explicit HandleObject(Kind kind) : kind(kind) {}
    virtual ~HandleObject() = default;
    HandleObject(const HandleObject&) = delete;
    HandleObject& operator=(const HandleObject&) = delete;

    const Kind kind;
};

// An open file; owns its descriptor. Type and identity are read once at opening, as they cannot
// change. For a regular file the object keeps the file pointer itself, which all reads, writes
// and moves go through, so that a move to where the pointer already is costs no system call.
class FileObject : public HandleObject {
public:
    // opened: the descriptor's fstat; shareMode: the FILE_SHARE_* bits of the open.
    FileObject(int fd, bool canRead, bool canWrite, const struct stat& opened, DWORD shareMode)
        : HandleObject(Kind::File),
          fd(fd),
          canRead(canRead),
          canWrite(canWrite),
          type(opened.st_mode & S_IFMT),
          device(opened.st_dev),
          inode(opened.st_ino),
          shareMode(shareMode),
          openedSize(static_cast<uint64_t>(opened.st_size)) {}
    ~FileObject() override;

    bool IsRegular() const { return S_ISREG(type); }
    // Whether the size cannot change while this handle is open: on Windows, a handle that only
    // reads a file and shares it for reading alone keeps every writer out, so the file keeps
    // the size it had at the open (openedSize).
    bool KeepsItsSize() const {
        return IsRegular() && canRead && !canWrite && (shareMode & FILE_SHARE_WRITE) == 0;
    }
    // Whether this open takes part in share checks: one without read or write access (an
    // attribute query) neither conflicts nor is conflicted with.
    bool HasDataAccess() const { return canRead || canWrite; }

    const int fd;
    const bool canRead;
    const bool canWrite;
    const mode_t type;  // the S_IFMT bits
    const dev_t device;
    const ino_t inode;
    const DWORD shareMode;
    const uint64_t openedSize;
    uint64_t position = 0;  // regular files only: the descriptor's offset
};

// A directory search; owns its directory stream (null for the search of one plain path).
class SearchObject : public HandleObject {
public:
    SearchObject() : HandleObject(Kind::Search) {}
    ~SearchObject() override;

    DIR* directory = nullptr;
    std::string directoryPath;  // UTF-8, for the entries' stat calls
    std::u16string pattern;     // the wildcard component
    int dotEntriesGiven = 0;    // "." and ".." come first, as on Windows
};

// Registers the object and returns its handle (takes ownership).
HANDLE Register(HandleObject* object);
// Registers an open file unless its access or share mode conflicts with another open handle of
// the same file, as Windows checks them: the new access must be shared by every such handle, and
// the new share mode must allow every such handle's access. Takes ownership either way; on a
// conflict destroys the object and returns null with the last error 32. Check and registration
// are one step, so two threads cannot both pass.
HANDLE RegisterFile(FileObject* object);
// Whether every open handle with data access to the file (device and inode) allows deletion
// (FILE_SHARE_DELETE), as Windows asks before a file is deleted, moved or replaced.
bool SharesDeletion(dev_t device, ino_t inode);
// Whether any handle with data access to the file is open.
bool IsHeldOpen(dev_t device, ino_t inode);
// The registered file or search of that handle, or null with the last error 6.
FileObject* FindFile(HANDLE handle);
// The descriptor behind a standard handle (GetStdHandle), or -1 for any other handle; the last
// error is left as it is.
int StandardDescriptor(HANDLE handle);
SearchObject* FindSearch(HANDLE handle);
// Unregisters and destroys the object of the given kind; false with last error 6 when none.
bool Release(HANDLE handle, HandleObject::Kind kind);

}  // namespace PosixFiles
