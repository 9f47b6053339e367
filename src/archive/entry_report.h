// EntryReport: what a run tells its user of single entries: each one stored, extracted, listed or
// tested (for a verbose run), an existing file left as it was, an entry left out after a
// failure, a file that changed while it was read, and an entry gone before it was read. The archive
// code reports, always on the thread that runs the command and in archive order (but for what an
// interrupt says); whoever runs the command decides what to show and where.
#pragma once

#include <cstdint>
#include <exception>

#include "base/byte_range.h"

class EntryReport {
public:
    virtual ~EntryReport() = default;
    // The entry with this stored name was stored, extracted or tested.
    virtual void Done(ConstByteRange name) = 0;
    // An existing file was left as it was instead of being extracted (not a failure).
    virtual void Kept(ConstByteRange name) = 0;
    // The entry (its stored name) was left out of the archive because of reason; the run goes on
    // and ends with a warning.
    virtual void Skipped(ConstByteRange name, const std::exception& reason) = 0;
    // The file's data failed to read after its record was begun: the rest of its length was
    // stored as zero bytes. The run goes on and ends with a warning.
    virtual void Padded(ConstByteRange name, const std::exception& reason) = 0;
    // The file changed while it was read (FileChangedError): what was read of it is stored, as
    // much as its record holds, the rest as zero bytes. The run goes on and ends with a warning.
    virtual void Changed(ConstByteRange name) = 0;
    // The entry was listed but was gone when it was opened or examined: it is left out. The run
    // goes on and ends with a warning.
    virtual void Vanished(ConstByteRange name) = 0;
    // An extraction failed and removed the files and folders it had made new; `left` of them
    // could not be removed. asItWas: no existing file had been changed (none written over in
    // place, no new version put in place). FailedExtraction::Remove; told before the failure is
    // raised.
    virtual void Undone(uint64_t /*left*/, bool /*asItWas*/) {}
    // An extraction failed and kept what it had made: `last` is the stored name of the last
    // entry it reached, empty when it reached none (FailedExtraction::Salvage).
    virtual void Stopped(ConstByteRange /*last*/) {}
    // An interrupt ends the extraction, as Undone and Stopped tell of a failure. Told on the
    // interrupt's own thread while the run's threads may still be at work: it must use nothing
    // they use, and say what it says through SetInterruptNotice.
    virtual void UndoneByInterrupt(uint64_t /*left*/, bool /*asItWas*/) {}
    virtual void StoppedByInterrupt(ConstByteRange /*last*/) {}
};
