/*
 * Runs at most one flush at a time on its own thread and joins it before failure is read or
 * another flush starts, so failure needs no lock.
 */
#include "fs/flush_behind.h"

#include "concurrency/thread_start.h"
#include "fs/file_errors.h"

uint32_t FlushBehind::FlushHandle(HANDLE file) {
    return FlushFileBuffers(file) ? 0 : static_cast<uint32_t>(GetLastError());
}

FlushBehind::~FlushBehind() {
    Join();
}

void FlushBehind::Request() {
    if (running.joinable()) {
        if (!done.load(std::memory_order_acquire)) return;
        Join();
    }
    RaiseFailure();
    done.store(false, std::memory_order_relaxed);
    // The handle is fetched here, on the calling thread, so the flushing thread never touches the
    // file object.
    running = TryStartThread([this, handle = file->Handle()] {
        const uint32_t code = step(handle);
        if (code != 0 && failure == 0) failure = code;
        done.store(true, std::memory_order_release);
    });
}

void FlushBehind::Wait() {
    Join();
    RaiseFailure();
}

void FlushBehind::Join() {
    if (running.joinable()) running.join();
}

void FlushBehind::RaiseFailure() const {
    if (failure != 0) RaiseFlushError(file->Location(), failure);
}
