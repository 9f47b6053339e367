// The objects behind POSIX HANDLE values: an open file (a file descriptor) or a directory search.
// Every live handle is registered, so a stale or foreign HANDLE is refused with 6, not followed.
#pragma once

#include <dirent.h>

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

// An open file; owns its descriptor.
class FileObject : public HandleObject {
  public:
    FileObject(int fd, bool canRead, bool canWrite)
        : HandleObject(Kind::File), fd(fd), canRead(canRead), canWrite(canWrite) {}
    ~FileObject() override;

    const int fd;
    const bool canRead;
    const bool canWrite;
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
