// FileReplacement: a new file written under a temporary name beside the one it is to take the
// place of ("<name>.<random>.partial"), put in its place in one step once it is complete. Until
// then a file of that name stays as it was; a replacement that is abandoned (destroyed without
// Commit) or interrupted (Ctrl+C, SIGTERM) removes its temporary file.
#pragma once

#include "concurrency/interrupt_cleanup.h"
#include "fs/file_identity.h"
#include "fs/file_location.h"
#include "fs/open_file.h"

// "<target>.<16 random hex digits>.partial": a name beside target that nobody else makes. A
// long last name is cut first (at a character's start) so that the name stays within 255 bytes.
FileLocation TemporaryBeside(const FileLocation& target);

class FileReplacement {
public:
    // Creates the temporary file in the folder of target (as a new file gets created there, with
    // the default permissions) and opens it for reading and writing. Failures, and the open
    // file's Location(), name shownAs (default: target): the temporary name is no name the caller
    // gave.
    explicit FileReplacement(const FileLocation& target);
    FileReplacement(const FileLocation& target, const FileLocation& shownAs);
    // Unless committed: closes and deletes the temporary file; failures are dropped.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    WindowsPlatform::FileWritingPath& File() { return file; }
    const FileLocation& Temporary() const { return temporary; }
    // The identity of the temporary file, which the committed file keeps.
    const FileIdentity& Identity() const { return identity; }

    // Flushes and closes the file, then renames it over target in one step (a file of that name
    // is replaced) and flushes the folder. Raises the file error of the flush, close or rename,
    // naming shownAs; target is then untouched and the destructor removes the temporary file.
    // notice, when given, becomes the interrupt's (SetInterruptNotice) in one step with the
    // rename.
    void Commit(const char* notice = nullptr);

private:
    FileLocation target;
    FileLocation shownAs;
    FileLocation temporary;
    WideString temporaryWide;  // ready for the interrupt, which should not have to convert
    WindowsPlatform::FileWritingPath file;
    FileIdentity identity;
    bool committed = false;
    InterruptCleanup cleanup;  // last, so that it is unregistered first
};
