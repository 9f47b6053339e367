// FlushBehind: puts a file's written data on the disk on a thread of its own while the caller
// goes on writing, so that the flush that ends the writing waits only for what came after the
// last one. A flush of a file that holds much fresh data costs a wait for the disk (and, on a
// virtual machine, for the host's own cache) that grows with that data; spread over the writing,
// the waits overlap with the work that produces it.
// A failure is never lost: Linux reports a failed write-back to one flush of a descriptor only,
// so the first failure is kept and raised by the next call, naming the file.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "fs/open_file.h"

class FlushBehind {
public:
    // Puts the handle's data on the disk; returns 0 or the Win32 error code. FlushHandle but for
    // tests that inject failures.
    using FlushStep = uint32_t (*)(HANDLE file);
    static uint32_t FlushHandle(HANDLE file);

    // file (not owned) must stay open until Wait returns or this object is destroyed.
    explicit FlushBehind(WindowsPlatform::FileWritingPath& file, FlushStep step = &FlushHandle)
        : file(&file), step(step) {}
    FlushBehind(const FlushBehind&) = delete;
    FlushBehind& operator=(const FlushBehind&) = delete;
    // Waits for a flush under way; its failure is dropped (call Wait to see it).
    ~FlushBehind();

    // Raises the failure of an earlier flush once it is known (through the flush table), else
    // starts a flush unless one is under way. A system that refuses the thread leaves the work
    // to the flush at the end.
    void Request();
    // Waits for a flush under way, then raises the first failure of any.
    void Wait();

private:
    void Join();
    void RaiseFailure() const;

    WindowsPlatform::FileWritingPath* file;
    FlushStep step;
    std::thread running;
    std::atomic<bool> done{false};
    uint32_t failure = 0;  // written by the flushing thread before done, read after the join
};
