/*
 * Wraps the Win32 calls that query, create and remove single entries, and turns their failures
 * into the exceptions of the file error classes. Most functions read the attribute word first and
 * use it to choose between creating, refusing, clearing the read-only bit and deleting.
 * MakeDirectories builds on MakeDirectory, and Remove hands over to RemoveFile or
 * RemoveEmptyDirectory, which check the entry again themselves. No state is kept between calls, so
 * each answer holds only for the moment of its query.
 */
#include "fs/file_operations.h"

#include <vector>

#include "fs/file_errors.h"
#include "fs/file_identity.h"
#include "fs/file_item.h"

uint32_t QueryAttributes(const FileLocation& location) {
    if (location.IsEmpty()) return INVALID_FILE_ATTRIBUTES;
    return GetFileAttributesW(location.ToWide(259).Begin());
}

void RefuseLinksBelow(const FileLocation& base, const FileLocation& location) {
    std::vector<FileLocation> chain;
    // Parent works on the text alone, so the length comparison finds where base begins: for base
    // "C:\out" and location "C:\out\a\b" the chain gets "C:\out\a\b" and "C:\out\a", then stops at
    // "C:\out". A location equal to base gives an empty chain.
    for (FileLocation at = location; at.Text().Length() > base.Text().Length(); at = at.Parent()) {
        chain.push_back(at);
    }
    // Outermost first, because a query follows links in the middle of a path: "a" must be known to
    // be no link before "a\b" is looked up through it.
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        const uint32_t attributes = QueryAttributes(*at);
        // Missing, or not to be queried: then nothing below it can be created or opened either,
        // and that creation or opening reports why.
        if (attributes == INVALID_FILE_ATTRIBUTES) return;
        // GetFileAttributesW does not follow a link at the end of the path, so this is the
        // link's own attribute word.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            RaisePathError(*at, ERROR_CANT_RESOLVE_FILENAME);
        }
    }
}

void MakeDirectory(const FileLocation& location) {
    if (location.IsEmpty()) throw EmptyFileLocationError(0);
    const uint32_t attributes = QueryAttributes(location);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Windows limits plain paths more tightly for new directories than for files, hence 248
        // here and 259 elsewhere: a path of 250 units is queried plain but created with the
        // long-path prefix.
        if (!CreateDirectoryW(location.ToWide(248).Begin(), nullptr)) {
            RaisePathError(location, GetLastError());
        }
        return;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) throw DirectoryNotFoundError(location, 0);
}

// Recurses upward until an entry exists, then creates on the way back. With only "C:\a" present,
// "C:\a\b\c" climbs to "C:\a", makes "C:\a\b", then "C:\a\b\c".
void MakeDirectories(const FileLocation& location, std::vector<FileLocation>* made) {
    FileItem item;
    if (item.Query(location)) {
        if (!item.IsDirectory()) throw FileFoundError(location, 0);
        return;
    }
    // A root has no parent to ask for, so a missing drive or server goes straight to
    // MakeDirectory, whose failure reports it.
    if (!location.IsRoot()) MakeDirectories(location.Parent(), made);
    MakeDirectory(location);
    // Listed only once made, so after a failure further down the list still holds what was created
    // before it.
    if (made != nullptr) made->push_back(location);
}

void RemoveFile(const FileLocation& location) {
    if (location.IsEmpty()) throw FileNotFoundError(location, 0);
    const WideString path = location.ToWide(259);
    const DWORD attributes = GetFileAttributesW(path.Begin());
    if (attributes == INVALID_FILE_ATTRIBUTES) throw FileNotFoundError(location, GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) throw FileNotFoundError(location, 0);
    // DeleteFileW refuses a read-only file. Only that bit is cleared; the others are written back
    // unchanged.
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        !SetFileAttributesW(path.Begin(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        RaisePathError(location, GetLastError());
    }
    if (!DeleteFileW(path.Begin())) RaisePathError(location, GetLastError());
}

void RemoveEmptyDirectory(const FileLocation& location) {
    if (location.IsEmpty()) throw DirectoryNotFoundError(location, 0);
    const WideString path = location.ToWide(259);
    const DWORD attributes = GetFileAttributesW(path.Begin());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        throw DirectoryNotFoundError(location, 0);
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // The result is not checked: if the directory still cannot be removed, the removal below
        // raises.
        SetFileAttributesW(path.Begin(), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    // A junction or directory link is removed as the link itself.
    const BOOL removed = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0
                             ? DeleteFileW(path.Begin())
                             : RemoveDirectoryW(path.Begin());
    if (!removed) throw FileIOError(location, GetLastError());
}

void Remove(const FileLocation& location) {
    if (location.IsEmpty()) throw EmptyFileLocationError(0);
    const uint32_t attributes = QueryAttributes(location);
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        const uint32_t again = QueryAttributes(location);
        if (again == INVALID_FILE_ATTRIBUTES) {
            RaisePathError(location, GetLastError());
        } else if ((again & FILE_ATTRIBUTE_READONLY) != 0 &&
                   !SetFileAttributesW(location.ToWide(259).Begin(),
                                       again & ~FILE_ATTRIBUTE_READONLY)) {
            RaisePathError(location, GetLastError());
        }
    }
    // Chosen by the first reading; should the entry have changed kind since, the function called
    // finds out and raises.
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        RemoveFile(location);
    } else {
        RemoveEmptyDirectory(location);
    }
}

bool IsSameFile(const FileLocation& first, const FileLocation& second) {
    FileIdentity a, b;
    // Identities are compared only when both were read, so two missing files never count as the
    // same.
    return ReadFileIdentity(first, a) && ReadFileIdentity(second, b) && a == b;
}
