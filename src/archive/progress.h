// Progress: what a long command reports as it advances, for a status display. The archive code
// reports; whoever runs the command decides whether and how to show it. Reports come often (per
// record and per chunk of data), so an implementation must keep each one cheap.
#pragma once

#include <cstdint>

class Progress {
public:
    virtual ~Progress() = default;
    // One more record begun: a folder's or a file's.
    virtual void Entry(bool folder) = 0;
    // `count` more bytes of file data copied.
    virtual void Data(uint64_t count) = 0;
    // `count` more bytes of the archive file read.
    virtual void ArchiveRead(uint64_t count) = 0;
    // An extraction failed: `kept` existing files it was to replace were left unchanged;
    // newKept: the files it made new stay (else they are being removed).
    virtual void ExtractionFailed(uint64_t /*kept*/, bool /*newKept*/) {}
};
