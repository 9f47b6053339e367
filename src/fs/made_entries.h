// MadeEntries: the files and folders an extraction made new in its target, in the order made, so
// that a run that fails or is interrupted can take them away again and leave the target as it
// was. Recording costs no system call per entry: the list is held in memory up to a bound and
// goes on in a file of its own in the target past it ("made.<random>.partial", removed with the
// rest). Removal goes from the last entry made to the first, so that a folder's contents go
// before the folder; a file is removed inside its parent folder's handle, never through a link
// (FolderChain), a folder only when empty. An entry that is gone counts as removed, and one that
// cannot be removed (a folder that now holds something else) stays and is counted.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "fs/file_location.h"
#include "fs/open_file.h"

class MadeEntries {
public:
    static constexpr size_t kMemoryBound = size_t{1} << 20;

    // target: the folder every recorded entry lies below (or is); its list's file goes there.
    // memoryBound: the most bytes of names held in memory.
    explicit MadeEntries(const FileLocation& target, size_t memoryBound = kMemoryBound);
    // Removes the list's own file; the entries stay (Remove takes them away).
    ~MadeEntries();
    MadeEntries(const MadeEntries&) = delete;
    MadeEntries& operator=(const MadeEntries&) = delete;

    // Records an entry this run has just made, a location below the target (JoinRelative); any
    // thread may. Raises the file errors of writing the list's file.
    void File(const FileLocation& location) { Append(kFile, location); }
    void Folder(const FileLocation& location) { Append(kFolder, location); }
    // Records that the target itself was made by this run: Remove removes it last.
    void Target() { targetMade = true; }

    // Removes every entry recorded, the last made first, and forgets them; returns how many
    // could not be removed. Never raises. A file may still be open where it was opened with
    // delete sharing (FILE_SHARE_DELETE; on Windows it then goes once its last handle is closed,
    // and its folder stays until then); no entry may be recorded meanwhile.
    uint64_t Remove() noexcept;

private:
    static constexpr uint8_t kFile = 0;
    static constexpr uint8_t kFolder = 1;

    void Append(uint8_t kind, const FileLocation& location);
    void Spill();
    // Removes the entries encoded in bytes, the last first; counts those left.
    void RemoveAll(const std::vector<uint8_t>& bytes, class FolderChain& folders,
                   uint64_t& left) noexcept;
    void RemoveListFile() noexcept;

    FileLocation target;
    size_t memoryBound;
    std::mutex mutex;                        // guards what follows
    std::vector<uint8_t> recent;             // entries not spilled: kind, length (4 bytes), name
    WindowsPlatform::FileWritingPath spill;  // open once anything was spilled
    std::vector<uint64_t> chunks;            // the spilled chunks' ends, in the list's file
    bool targetMade = false;
};
