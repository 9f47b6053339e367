// FileLoop: the entries of one directory, one at a time, in the order the file system returns
// them ("." and ".." never), each as a FileItem whose location is the directory joined with the
// entry's name. A search that fails for any reason but having no more entries raises through the
// path table, naming the entry the search could not read or else the directory, and ends the
// loop: an unreadable directory or entry is never taken for an empty or finished listing.
#pragma once

#include <exception>

#include "base/debuggable_exception.h"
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
    // can be read once and not a second time, and the path table's class when they cannot be read
    // for another reason than a missing entry, or when the directory cannot be listed.
    // passEntryFailures: an entry the search cannot read, or whose name Windows cannot hold,
    // does not end the loop: the loop stands on it with EntryFailure() set, and Next() goes on
    // past it. A directory that cannot be listed at all still raises.
    FileLoop(const FileLocation& directory, ConstByteRange pattern = {},
             bool passEntryFailures = false);
    FileLoop(const FileLoop&) = delete;
    FileLoop& operator=(const FileLoop&) = delete;
    ~FileLoop();

    bool IsInitialized() const { return initialized; }
    bool IsDone() const { return done; }
    // A copy of the entry the loop stands on, valid until the next call; at the end a record
    // that is not valid. Raises FileLoopUninitialized.
    const FileItem& Current();
    // Raises the path table's class when the search fails other than by running out. Does
    // nothing on a loop that is uninitialized, done or has failed.
    void Next();
    // Where kSearchesAreFolders: the folder the loop lists, as a handle for the *Inside calls,
    // valid until the loop is destroyed, also once it is done; null otherwise.
    HANDLE Folder() const;
    // With passEntryFailures: what reading the entry the loop stands on raised (its class names
    // the entry), else null; Current() is then no valid entry.
    std::exception_ptr EntryFailure() const { return entryFailure; }
    // The name of that entry as the search gave it.
    ConstByteRange EntryFailureName() const { return failedName.Range(); }

private:
    void StartSearch();
    void Advance();
    // FindNextFileW into current; false when the loop has ended (then End has run).
    bool FindNext();
    // Ends the loop; raises unless code is 18 (no more files). canPass: the search can go on past
    // the entry it failed on, so that with passEntryFailures the failure is kept instead.
    void End(uint32_t code, bool canPass = true);
    bool IsRejected() const;
    void CloseSearch();

    bool done = false;
    FileLocation directory;
    HANDLE search = INVALID_HANDLE_VALUE;
    FileItem current;
    ByteString pattern;
    bool initialized = false;
    FileItem result;
    bool passEntryFailures = false;
    std::exception_ptr entryFailure;
    ByteString failedName;
};
