// FolderChain: the folders of an extraction held open from the target down, so that each entry
// is created or opened inside its parent's handle and a folder swapped for a link can never
// redirect it (where the platform opens inside folders, kOpensInsideFolders). Where the platform
// asks for it (kChecksLinksByPath), or cannot open inside folders, every entry's path is also
// checked for links below the target first.
// Consecutive entries mostly share folders: those stay open, up to a bound.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "fs/file_location.h"
#include "platform/win32.h"
#include "text/byte_string.h"

class FolderChain {
public:
    // target: the folder every location handed in lies below; itself followed when a link.
    explicit FolderChain(const FileLocation& target);
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;
    ~FolderChain();

    // Makes the folder at location (the target joined with an entry's names, JoinRelative) and
    // each missing one on the way; an existing folder is fine. Raises FileIOError (1921) naming
    // the first link on the way, FileFoundError (code 0) naming an entry on the way that is no
    // folder, and the path table's error of a folder that cannot be made or opened. made, when
    // not null, gets each folder this call made, the highest first.
    void MakeDirectories(const FileLocation& location, std::vector<FileLocation>* made = nullptr);
    // The folder handle to open the file at location in (FileWritingPath::OpenForWritingInside),
    // valid until the next call; null where files are opened by path. Raises FileIOError (1921)
    // naming the first link on the way, and what opening the file by path would raise when a
    // folder on the way is missing or no folder (DirectoryNotFoundError, code 3) or cannot be
    // opened (the handle table's error, naming the file).
    HANDLE FolderOf(const FileLocation& location);
    // FolderOf's folder, held open for as long as the result is kept, also past later calls
    // and the chain's end (null where files are opened by path); its handle is get().
    std::shared_ptr<void> HeldFolderOf(const FileLocation& location);

    // The most folders held open at once: a sixteenth of what the process may open, 1 to 16.
    // FileWritingPool::WindowFor leaves the rest of the limit for this.
    static size_t MostHeld();

private:
    // Closes the handle once the chain and every holder have let it go.
    static std::shared_ptr<void> Hold(HANDLE handle);

    struct Level {
        ByteString name;  // empty for the target
        std::shared_ptr<void> handle;
    };

    // The folder made of the first `depth` names of location; create: missing folders are made
    // (and listed in made, when not null). Raises as the public calls say.
    const std::shared_ptr<void>& Walk(const FileLocation& location, size_t depth, bool create,
                                      std::vector<FileLocation>* made = nullptr);
    // Opens the target; false when that fails, with the last error set.
    bool OpenTarget();
    void CloseFrom(size_t level);
    void CloseBeyond();

    FileLocation target;
    size_t mostHeld;
    std::vector<Level> levels;     // levels[0] the target, then one folder below the other
    std::shared_ptr<void> beyond;  // the folder of the last walk when deeper than the held levels
};
