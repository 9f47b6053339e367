// The few changes the system makes to entries on disk, and the attribute query.
#pragma once

#include <cstdint>
#include <vector>

#include "fs/file_location.h"

// The attribute word, or INVALID_FILE_ATTRIBUTES for an empty or missing location.
uint32_t QueryAttributes(const FileLocation& location);
// Makes sure that nothing below base on the way to location (location included, base not) is a
// link: a symbolic link or junction, which a later creation or open would follow. location must
// be base with components joined to it (JoinRelative). Checks from base down and stops at the
// first entry that does not exist or cannot be queried; raises FileIOError with code 1921
// naming a link.
void RefuseLinksBelow(const FileLocation& base, const FileLocation& location);
// Creates one directory; its parent must exist. An existing directory is accepted; an existing
// file raises DirectoryNotFoundError (code 0); Win32 failures go through the path table.
void MakeDirectory(const FileLocation& location);
// Creates the directory and every missing ancestor, outermost first. An existing non-directory
// raises FileFoundError; a relative location whose first component is missing raises
// InvalidFileLocation. made, when not null, gets each directory created, outermost first.
void MakeDirectories(const FileLocation& location, std::vector<FileLocation>* made = nullptr);
// Deletes one file, clearing a read-only attribute first. FileNotFoundError for an empty
// location, a missing entry or a directory.
void RemoveFile(const FileLocation& location);
// Removes one empty directory. DirectoryNotFoundError unless it is one; a failure of the removal
// itself is a plain FileIOError carrying the Win32 code (145 when not empty).
void RemoveEmptyDirectory(const FileLocation& location);
// Removes a file or an empty directory, whichever the location names; nothing there is fine.
void Remove(const FileLocation& location);
// True when both locations open as one and the same file (same volume and file index), however
// they are spelled; false when either cannot be opened.
bool IsSameFile(const FileLocation& first, const FileLocation& second);
