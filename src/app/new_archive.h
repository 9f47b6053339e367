// NewArchive: where a create command writes its archive: a temporary file beside the archive's
// name (beside the file it finally leads to when the name is a link), put in its place only once
// the archive is complete. A file of that name that this run could not write is refused first, as
// opening it for writing would refuse it, before any work; it stays as it is either way.
#pragma once

#include <optional>

#include "archive/archive_writer.h"
#include "fs/file_identity.h"
#include "fs/file_location.h"
#include "fs/file_replacement.h"

class NewArchive {
public:
    // Replacing: the archive takes the place of archive once committed. ReplacingArchive: the
    // same, but only over an empty file or an archive (StartsAsArchive). Scratch: the archive is
    // only ever a temporary file beside archive, which is no file and is never looked at.
    enum class Use { Replacing, ReplacingArchive, Scratch };

    // Raises the file errors of the probe (a link that leads nowhere is refused naming it) and
    // of creating the temporary file; with ReplacingArchive, ExceptionPL
    // ("NAME exists and is not an archive") for any other existing file, leaving it as it is.
    explicit NewArchive(const FileLocation& archive, Use use = Use::Replacing);

    WindowsPlatform::FileWritingPath& File() { return replacement->File(); }
    // Tells writer never to store the archive being written, nor the file it replaces, should
    // either lie inside a tree it adds.
    void SkipItselfIn(ArchiveWriter& writer) const;
    // Puts the complete archive in place (FileReplacement::Commit; Replacing only), after which an
    // interrupt says that it is there. Without it, the temporary file goes when the object does.
    void Commit();

private:
    FileLocation archive;
    std::optional<FileIdentity> replaced;
    uint64_t replacedSize = 0;
    std::optional<FileReplacement> replacement;
};
