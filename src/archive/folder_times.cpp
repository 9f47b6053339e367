#include "archive/folder_times.h"

#include <algorithm>

#include "fs/file_item.h"

namespace {

// Whether name lies below the folder folderName (which ends in "/").
bool IsBelow(ConstByteRange name, const ByteString& folderName) {
    return name.Length() > folderName.Length() &&
           std::equal(folderName.Begin(), folderName.End(), name.begin);
}

}  // namespace

void FolderTimes::Reached(ConstByteRange name) {
    while (!open.empty() && !IsBelow(name, open.back().name)) {
        if (open.back().waitsForCommit) {
            waiting.push_back(std::move(open.back()));
        } else {
            Set(open.back());
            left.push_back(std::move(open.back()));
            if (left.size() > kMostLeft) left.pop_front();
        }
        open.pop_back();
    }
    if (left.empty()) return;
    // An entry that comes back to a folder left lately: the folders above it that were left
    // are open again, outermost first, and get their times again once left.
    const uint8_t* at = name.begin + (open.empty() ? 0 : open.back().name.Length());
    for (; at + 1 < name.end; ++at) {
        if (*at != '/') continue;
        const ConstByteRange folder(name.begin, at + 1);
        for (auto known = left.begin(); known != left.end(); ++known) {
            if (EqualBytes(known->name.Range(), folder)) {
                open.push_back(std::move(*known));
                left.erase(known);
                break;
            }
        }
    }
}

void FolderTimes::Opened(ConstByteRange name, std::optional<Time> time) {
    Reached(name);
    if (time) open.push_back(Folder{ByteString(name), *time, false});
}

void FolderTimes::Replacing(ConstByteRange name) {
    if (open.empty() || !IsBelow(name, open.back().name)) return;
    // Only the folder that holds the file itself changes with the rename.
    const uint8_t* rest = name.begin + open.back().name.Length();
    if (std::find(rest, name.end, '/') == name.end) open.back().waitsForCommit = true;
}

void FolderTimes::Finish() {
    for (auto folder = open.rbegin(); folder != open.rend(); ++folder) Set(*folder);
    open.clear();
    for (const Folder& folder : waiting) Set(folder);
    waiting.clear();
}

void FolderTimes::Set(const Folder& folder) const {
    try {
        const FileLocation location = JoinRelative(target, folder.name.Range());
        SetFolderLastWriteTime(folders.FolderOf(location), location, folder.time);
    } catch (...) {
        // As with files: a time that cannot be set leaves the folder with that of its writing.
    }
}
