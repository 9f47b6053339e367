/*
 * Reaches a file's folder from target one name at a time, opening each folder inside the handle of
 * the one above, and keeps the outer handles so that the next location reopens only what differs.
 * levels[0] is target and levels[i] the folder of the i-th name; beyond is the one handle deeper
 * than those. Walk needs OpenTarget to have succeeded. The handle FolderOf returns stays owned by
 * the chain and may be closed by the next call.
 */
#include "fs/folder_chain.h"

#include <algorithm>

#include "fs/file_errors.h"
#include "fs/file_operations.h"
#include "text/transcode.h"

namespace {

// The names below base in location, which is base joined with names (JoinRelative).
std::vector<ConstByteRange> NamesBelow(const FileLocation& base, const FileLocation& location) {
    // The ranges point into location's text, so they must not outlive it. Empty pieces are
    // dropped: below C:\out, C:\out\a\\b gives a and b.
    std::vector<ConstByteRange> names;
    ConstByteRange rest = location.Range();
    rest.begin += std::min(base.Range().Length(), rest.Length());
    const uint8_t* start = rest.begin;
    for (const uint8_t* c = rest.begin;; ++c) {
        if (c == rest.end || *c == '\\' || *c == '/') {
            if (c > start) names.emplace_back(start, c);
            if (c == rest.end) break;
            start = c + 1;
        }
    }
    return names;
}

FileLocation Prefix(const FileLocation& base, const std::vector<ConstByteRange>& names,
                    size_t count) {
    FileLocation result = base;
    for (size_t i = 0; i < count; ++i) result = result.Join(names[i]);
    return result;
}

WideString Wide(ConstByteRange name) {
    return MakeZeroTerminated(TranscodeU8ToU16(name));
}

}  // namespace

FolderChain::FolderChain(const FileLocation& target) : target(target), mostHeld(MostHeld()) {}

FolderChain::~FolderChain() {
    CloseBeyond();
    CloseFrom(0);
}

size_t FolderChain::MostHeld() {
    // A sixteenth of the process's limit: 128 gives 8, 1024 is cut to 16, and 10 still gives 1,
    // the level target needs.
    return std::clamp<size_t>(GetOpenFileLimit() / 16, 1, 16);
}

void FolderChain::CloseFrom(size_t level) {
    while (levels.size() > level) {
        CloseHandle(levels.back().handle);
        levels.pop_back();
    }
}

void FolderChain::CloseBeyond() {
    if (beyond != nullptr) CloseHandle(beyond);
    beyond = nullptr;
}

bool FolderChain::OpenTarget() {
    // Once opened, target stays open until destruction, since Walk never closes level 0. Callers
    // read GetLastError after false, so nothing that changes it may follow the failed open.
    if (!levels.empty()) return true;
    const WideString path = target.ToWide(248);
    const HANDLE handle = OpenFolderInside(nullptr, path.Begin(), FALSE);
    if (handle == INVALID_HANDLE_VALUE) return false;
    levels.push_back({ByteString(), handle});
    return true;
}

void FolderChain::MakeDirectories(const FileLocation& location) {
    if (kChecksLinksByPath || !kOpensInsideFolders) RefuseLinksBelow(target, location);
    if (!kOpensInsideFolders) {
        ::MakeDirectories(location);
        return;
    }
    if (!OpenTarget()) {
        // A missing target is made as any folder on the way, by path: it may be a link.
        ::MakeDirectories(target);
        if (!OpenTarget()) RaisePathError(target, GetLastError());
    }
    Walk(location, NamesBelow(target, location).size(), true);
}

HANDLE FolderChain::FolderOf(const FileLocation& location) {
    if (kChecksLinksByPath || !kOpensInsideFolders) RefuseLinksBelow(target, location);
    if (!kOpensInsideFolders) return nullptr;
    const size_t count = NamesBelow(target, location).size();
    // A name that is the target itself is opened, and refused, by path.
    if (count == 0) return nullptr;
    if (!OpenTarget()) {
        const DWORD code = GetLastError();
        RaiseHandleError(location, code == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND : code);
        throw FileIOError(location, code);
    }
    // The last name is the file's own, so the walk stops one short: for a\b\f it returns the
    // handle of b, and for f alone that of target.
    return Walk(location, count - 1, false);
}

HANDLE FolderChain::Walk(const FileLocation& location, size_t depth, bool create) {
    // The name of beyond is not recorded, so it cannot be matched against the new location and is
    // given up on each walk.
    CloseBeyond();
    const std::vector<ConstByteRange> names = NamesBelow(target, location);
    size_t shared = 0;
    // With target, a and b held and the names a, c wanted, shared stops at 1: b is closed and c is
    // opened inside a. The offset of one skips target, whose name is empty. Names are compared
    // byte for byte, so another spelling is just opened again.
    while (shared < depth && shared + 1 < levels.size() &&
           EqualBytes(levels[shared + 1].name.Range(), names[shared])) {
        ++shared;
    }
    CloseFrom(shared + 1);
    HANDLE current = levels.back().handle;
    for (size_t i = shared; i < depth; ++i) {
        const HANDLE next =
            OpenFolderInside(current, Wide(names[i]).Begin(), create ? TRUE : FALSE);
        if (next == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            const FileLocation folder = Prefix(target, names, i + 1);
            // A link is reported under its own path, in both modes, rather than under the location
            // asked for.
            if (code == ERROR_CANT_RESOLVE_FILENAME) RaisePathError(folder, code);
            if (create) {
                if (code == ERROR_DIRECTORY) throw FileFoundError(folder, 0);
                RaisePathError(folder, code);
                throw FileIOError(folder, code);
            }
            // As the open of the file by path fails: a folder on the way missing or not one.
            RaiseHandleError(location, code == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND : code);
            throw FileIOError(location, code);
        }
        // Once levels is full it stays full for the rest of the walk, so it holds an unbroken run
        // from target. The previous beyond is closed only after next was opened inside it.
        if (levels.size() < mostHeld) {
            levels.push_back({ByteString(names[i]), next});
        } else {
            // Deeper than the levels held: only the folder in hand stays open.
            if (beyond != nullptr) CloseHandle(beyond);
            beyond = next;
        }
        current = next;
    }
    return current;
}
