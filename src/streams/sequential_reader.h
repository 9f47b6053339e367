// SequentialReader: reads an open handle from where it stands, in order, as a pipe must be read
// (standard input): each ReadSome is one ReadFile call. It ends at the first read that brings
// nothing, or at a broken pipe (the writer has closed its end). It cannot go back.
#pragma once

#include "base/data_reader.h"
#include "fs/file_location.h"
#include "platform/win32.h"

// Rewind on a reader that cannot go back.
QZ_DECLARE_EXCEPTION(SequentialReaderRewind, DebuggableException);

class SequentialReader : public DataReader {
public:
    // handle: not owned. shownAs: the name the read errors give.
    SequentialReader(HANDLE handle, const FileLocation& shownAs)
        : handle(handle), shownAs(shownAs) {}

    // Raises SequentialReaderRewind.
    void Rewind() override { throw SequentialReaderRewind(); }
    bool AtEnd() override { return ended; }
    // Raises the read table's class, naming shownAs.
    void ReadSome(ByteRange& range) override;

private:
    HANDLE handle;
    FileLocation shownAs;
    bool ended = false;
};
