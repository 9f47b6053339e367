// FolderTimes: gives the folders an extraction makes (or finds) their stored last-write times
// once their contents are written, deepest first. Writing an entry into a folder changes the
// folder's time, so a folder's is set only once the walk has left it. Records come depth first:
// the folders along the current entry's path, a stack as deep as a name has components, are all
// that is held. A folder that receives a new version of an existing file keeps waiting until that
// version has been renamed into place (the commit), beside the pending replacement that holds it.
// An archive whose entries of one folder are not together (not written depth first) comes back
// to a folder already left: the last kMostLeft folders left are kept, and such a folder is opened
// again and given its time once more; one left longer ago keeps the time of the last entry
// written into it, as with tar.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "fs/file_location.h"
#include "fs/folder_chain.h"
#include "text/byte_string.h"
#include "time/calendar.h"

class FolderTimes {
public:
    // target: the folder the stored names are below. folders (kept by reference): the
    // extraction's chain of open folders, through which each folder is reached, never through a
    // link that replaced a folder on the way meanwhile.
    FolderTimes(const FileLocation& target, FolderChain& folders)
        : target(target), folders(folders) {}

    // An entry of this stored name is about to be written: every folder not above it has been
    // left and gets its time.
    void Reached(ConstByteRange name);
    // The folder of this stored name (ending in "/") has been made or found; it gets time, when
    // there is one, once left.
    void Opened(ConstByteRange name, std::optional<Time> time);
    // A file of this stored name will be renamed into its folder only at the commit.
    void Replacing(ConstByteRange name);
    // After the commit: every folder not yet given its time gets it.
    void Finish();

private:
    struct Folder {
        ByteString name;
        Time time;
        bool waitsForCommit;
    };

    static constexpr size_t kMostLeft = 256;

    void Set(const Folder& folder) const;

    FileLocation target;
    FolderChain& folders;
    std::vector<Folder> open;     // the folders above the current entry, outermost first
    std::vector<Folder> waiting;  // left, but waiting for the commit
    std::deque<Folder> left;      // given their times lately, newest last
};
