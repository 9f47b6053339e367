// PendingReplacements: the existing files an extraction writes anew. Each new version is written
// under a temporary name beside its file (TemporaryBeside) and put in its place only by Commit,
// once the whole archive has passed its checks, so that until then every existing file stays as
// it was. Abandoned (destroyed without Commit) or interrupted (Ctrl+C, SIGTERM, a closing
// console), every temporary file not yet in place is removed. The list takes bounded memory:
// past a bound it goes on in a temporary file of its own in the folder given.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "concurrency/interrupt_cleanup.h"
#include "fs/file_location.h"
#include "fs/folder_chain.h"
#include "fs/open_file.h"

class PendingReplacements {
public:
    // spillFolder: where the list goes on once it outgrows memory (the extraction's target).
    // memoryBound: the most bytes of names held in memory.
    explicit PendingReplacements(const FileLocation& spillFolder,
                                 size_t memoryBound = kMemoryBound);
    // Unless every file was put in place: removes the temporary files left, and the list's own.
    ~PendingReplacements();
    PendingReplacements(const PendingReplacements&) = delete;
    PendingReplacements& operator=(const PendingReplacements&) = delete;

    static constexpr size_t kMemoryBound = size_t{1} << 20;

    // Creates the temporary file for target and opens it for writing (share: read, delete).
    // folder, when not null, is the handle of target's folder (FolderChain::FolderOf) to create it
    // inside. The file's Location() is target, which its failures name. The file is listed, and
    // removed on an interrupt, from the moment it exists. Any thread may call it.
    std::unique_ptr<WindowsPlatform::FileWritingPath> Create(const FileLocation& target,
                                                             HANDLE folder);

    // Puts every listed file in place of its target in the order created, each in one step
    // (ReplaceFileKeeping: the file keeps its target's attributes, or mode and owner), then puts
    // the folders' entries on the disk. The files must be closed, and flushed for a durable result.
    // folders gives each target's folder (found anew, never through a link). A target that
    // vanished meanwhile is made anew. Raises the file error of the first step that fails,
    // naming its target: the targets before it hold their new versions, it and those after it
    // their old ones (their temporary files are removed by the destructor). It is renames only,
    // and one step for an interrupt, which waits until it has ended: every target is then its
    // new self, or as just said after a failed step.
    void Commit(FolderChain& folders);

    // How many listed files are not yet in place: their targets are as they were.
    uint64_t Waiting() const { return count - placed; }

private:
    struct Entry {
        FileLocation target;
        FileLocation temporary;
    };

    // Appends an entry to the list, spilling what memory holds to the list's file when full.
    void Append(const FileLocation& target, const FileLocation& temporary);
    void Spill();
    // Reads the list from the entry after `position` (a byte offset into the spilled part, then
    // into memory); false after the last. Call under an InterruptHold: the list's file handle has
    // one position, which the interrupt's clean-up also moves.
    bool Read(uint64_t& position, Entry& entry);
    // Removes every temporary file from entry `first` on, and the list's file; never raises.
    void RemoveFrom(uint64_t first) noexcept;
    // Puts one file in place; folder: its target's folder handle, or null to go by path.
    static void Put(const Entry& entry, HANDLE folder);

    FileLocation spillFolder;
    size_t memoryBound;
    std::vector<uint8_t> recent;  // the entries not spilled, encoded as in the list's file
    FileLocation spillLocation;
    WindowsPlatform::FileWritingPath spill;  // open once anything was spilled
    uint64_t spilled = 0;                    // bytes in the list's file
    uint64_t count = 0;
    uint64_t placed = 0;  // entries put in place
    bool removed = false;
    std::mutex listMutex;  // Create's, on any thread
    // Registered with the first file, so that an extraction that replaces nothing takes no
    // handler (and no descriptors) for it. Last, so that it is unregistered first.
    std::optional<InterruptCleanup> cleanup;
};
