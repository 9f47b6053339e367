// The objects behind POSIX HANDLE values: an open file (a file descriptor) or a directory search.
// Every live handle is registered, so a stale or foreign HANDLE is refused with 6, not followed.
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

// An open file; owns its descriptor. The type is read once at opening, as it cannot change.
// For a regular file the object keeps the file pointer itself, which all reads, writes and
// moves go through, so that a move to where the pointer already is costs no system call.
class FileObject : public HandleObject {
public:
    FileObject(int fd, bool canRead, bool canWrite, mode_t type)
        : HandleObject(Kind::File), fd(fd), canRead(canRead), canWrite(canWrite), type(type) {}
    ~FileObject() override;

    bool IsRegular() const { return S_ISREG(type); }

    const int fd;
    const bool canRead;
    const bool canWrite;
    const mode_t type;      // the S_IFMT bits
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
// The registered file or search of that handle, or null with the last error 6.
FileObject* FindFile(HANDLE handle);
SearchObject* FindSearch(HANDLE handle);
// Unregisters and destroys the object of the given kind; false with last error 6 when none.
bool Release(HANDLE handle, HandleObject::Kind kind);

}  // namespace PosixFiles
