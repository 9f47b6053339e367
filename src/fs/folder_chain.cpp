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

std::shared_ptr<void> FolderChain::Hold(HANDLE handle) {
    return std::shared_ptr<void>(handle, [](HANDLE held) { CloseHandle(held); });
}

void FolderChain::CloseFrom(size_t level) {
    while (levels.size() > level) levels.pop_back();
}

void FolderChain::CloseBeyond() {
    beyond.reset();
}

bool FolderChain::OpenTarget() {
    if (!levels.empty()) return true;
    const WideString path = target.ToWide(248);
    const HANDLE handle = OpenFolderInside(nullptr, path.Begin(), FALSE);
    if (handle == INVALID_HANDLE_VALUE) return false;
    levels.push_back({ByteString(), Hold(handle)});
    return true;
}

void FolderChain::MakeDirectories(const FileLocation& location, std::vector<FileLocation>* made) {
    if (kChecksLinksByPath || !kOpensInsideFolders) RefuseLinksBelow(target, location);
    if (!kOpensInsideFolders) {
        ::MakeDirectories(location, made);
        return;
    }
    if (!OpenTarget()) {
        // A missing target is made as any folder on the way, by path: it may be a link.
        ::MakeDirectories(target);
        if (!OpenTarget()) RaisePathError(target, GetLastError());
    }
    Walk(location, NamesBelow(target, location).size(), true, made);
}

HANDLE FolderChain::FolderOf(const FileLocation& location) {
    return HeldFolderOf(location).get();
}

std::shared_ptr<void> FolderChain::HeldFolderOf(const FileLocation& location) {
    if (kChecksLinksByPath || !kOpensInsideFolders) RefuseLinksBelow(target, location);
    if (!kOpensInsideFolders) return nullptr;
    const size_t count = NamesBelow(target, location).size();
    // A name that is the target itself is opened, and refused, by path.
    if (count == 0) return nullptr;
    if (!OpenTarget()) {
        const DWORD code = GetLastError();
        RaiseHandleError(location, code == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND : code);
    }
    return Walk(location, count - 1, false);
}

const std::shared_ptr<void>& FolderChain::Walk(const FileLocation& location, size_t depth,
                                               bool create, std::vector<FileLocation>* made) {
    CloseBeyond();
    const std::vector<ConstByteRange> names = NamesBelow(target, location);
    size_t shared = 0;
    while (shared < depth && shared + 1 < levels.size() &&
           EqualBytes(levels[shared + 1].name.Range(), names[shared])) {
        ++shared;
    }
    CloseFrom(shared + 1);
    const std::shared_ptr<void>* current = &levels.back().handle;
    for (size_t i = shared; i < depth; ++i) {
        const WideString name = Wide(names[i]);
        HANDLE next = OpenFolderInside(current->get(), name.Begin(), made ? FALSE : create);
        if (made && next == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
            // Missing: made here, and told.
            next = OpenFolderInside(current->get(), name.Begin(), TRUE);
            if (next != INVALID_HANDLE_VALUE) made->push_back(Prefix(target, names, i + 1));
        }
        if (next == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            const FileLocation folder = Prefix(target, names, i + 1);
            if (code == ERROR_CANT_RESOLVE_FILENAME) RaisePathError(folder, code);
            if (create) {
                if (code == ERROR_DIRECTORY) throw FileFoundError(folder, 0);
                RaisePathError(folder, code);
            }
            // As the open of the file by path fails: a folder on the way missing or not one.
            RaiseHandleError(location, code == ERROR_DIRECTORY ? ERROR_PATH_NOT_FOUND : code);
        }
        if (levels.size() < mostHeld) {
            levels.push_back({ByteString(names[i]), Hold(next)});
            current = &levels.back().handle;
        } else {
            // Deeper than the levels held: only the folder in hand stays open.
            beyond = Hold(next);
            current = &beyond;
        }
    }
    return *current;
}
