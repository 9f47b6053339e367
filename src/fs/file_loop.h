// FileLoop: the entries of one directory, one at a time, in the order the file system returns
// them ("." and ".." never), each as a FileItem whose location is the directory joined with the
// entry's name. A search that fails for any reason but having no more entries raises through the
// path table, naming the directory, so an unreadable directory is never taken for an empty one.
#pragma once

#include "errors/debuggable_exception.h"
#include "fs/file_item.h"
#include "fs/file_location.h"
#include "platform/win32.h"
#include "text/byte_string.h"

// Current() on a loop over a location that was missing or not a directory.
QZ_DECLARE_EXCEPTION(FileLoopUninitialized, DebuggableException);

class FileLoop {
public:
    // pattern: a wildcard for the names; empty means "*.*", every name. A missing location or a
    // file leaves the loop uninitialized. Raises InvalidFileAttrs when the directory's attributes
    // can be read once and not a second time, and the path table's class when it cannot be listed.
    FileLoop(const FileLocation& directory, ConstByteRange pattern = {});
    FileLoop(const FileLoop&) = delete;
    FileLoop& operator=(const FileLoop&) = delete;
    ~FileLoop();

    bool IsInitialized() const { return initialized; }
    bool IsDone() const { return done; }
    // A copy of the entry the loop stands on, valid until the next call; at the end a record
    // that is not valid. Raises FileLoopUninitialized.
    const FileItem& Current();
    // Raises the path table's class when the search fails other than by running out.
    void Next();

private:
    void StartSearch();
    void Advance();
    bool IsRejected() const;
    void CloseSearch();
    void RaiseUnlessExhausted(uint32_t code) const;

    bool done = false;
    FileLocation directory;
    HANDLE search = INVALID_HANDLE_VALUE;
    FileItem current;
    ByteString pattern;
    bool initialized = false;
    FileItem result;
};
