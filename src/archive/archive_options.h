// ArchiveOptions: the settings of one run that the archive code follows, handed down as one value.
// The defaults are the behaviour of the short commands.
#pragma once

#include <cstdint>

#include "archive/entry_report.h"
#include "archive/name_filter.h"
#include "archive/progress.h"
#include "streams/stream_settings.h"

// What extraction does with a file of an entry's name that is already there.
enum class ExistingFiles : uint8_t {
    // Replaced, by a new version written beside it and put in its place once the whole archive
    // has passed its checks.
    ReplaceAfterChecks,
    // Left as it is.
    Skip,
    // Left as it is when its last-write time is later than the stored one, else replaced.
    KeepNewer,
    // Written over in place when its entry is reached: needs no room for a second copy, but a
    // failure later in the archive leaves it changed.
    Overwrite,
};

// What a failed extraction does with the files and folders it made new in the target.
enum class FailedExtraction : uint8_t {
    // They stay, unverified (the short -x).
    Keep,
    // They are removed again, the last made first: the target is as it was.
    Remove,
    // They stay, and the report hears where the run stopped (EntryReport::Stopped).
    Salvage,
};

struct ArchiveOptions {
    // Create: zlib's level, 0 to 9, or -1 for its default.
    int level = -1;
    // Create: an entry that cannot be read or stored is left out and reported (Skipped) instead
    // of ending the run.
    bool keepGoing = false;
    // Create: what the tree does while it is read is a warning that lets the run go on: a file
    // that changed while it was read is stored as it was read (EntryReport::Changed), and an
    // entry listed but gone when it is opened or examined is left out (Vanished). Without it
    // such a file ends the run (FileChangedError), and a gone entry is left out without a word.
    bool treeWarnings = false;
    // Extract: what happens to existing files.
    ExistingFiles existing = ExistingFiles::ReplaceAfterChecks;
    // Extract: an existing read-only file is replaced (or, with Overwrite, written over) as any
    // other, and stays read-only, instead of failing the run.
    bool replaceReadOnly = false;
    // Extract: what a failure does with what the run made new. Remove and Salvage also take an
    // interrupt (InterruptCleanup): it removes what the run made, or keeps it, and says so as
    // the report's UndoneByInterrupt or StoppedByInterrupt.
    FailedExtraction onFailure = FailedExtraction::Keep;
    // Extract: a missing target folder is made first (not the folders above it); it counts as
    // made by the run (FailedExtraction::Remove removes it too). Without it the target must exist.
    bool makeTarget = false;
    // The entries taken (not owned); null takes every one. Create asks only whether an entry is
    // excluded; extract, list and test also whether NAMEs select it.
    NameFilter* filter = nullptr;
    // Extract: folders get their stored last-write times once their contents are written.
    bool folderTimes = false;
    // Extract and list: the leading components dropped from every stored name once the filter
    // has taken it; an entry with no more components is left out.
    unsigned stripComponents = 0;
    // Not owned; null reports nothing.
    EntryReport* report = nullptr;
    // Not owned; null shows nothing.
    Progress* progress = nullptr;
    // Threads and memory: for the container's reader and writer, for reading a tree ahead of
    // its writing and for finishing extracted files beside the extraction (with threads above
    // 1). The results and failures are the same for every thread count.
    StreamSettings streams;
};
