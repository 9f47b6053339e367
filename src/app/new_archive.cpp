#include "app/new_archive.h"

#include "app/path_text.h"
#include "archive/record_source.h"
#include "errors/exception_pl.h"
#include "fs/file_item.h"
#include "fs/open_file.h"
#include "streams/file_reader.h"
#include "text/display_escape.h"
#include "text/format_text.h"

namespace {

// An empty file holds nothing to lose: it is replaced as an archive is.
void RefuseUnlessArchive(const FileLocation& archive, WindowsPlatform::FileWritingPath& probe) {
    FileReader reader(probe, 0);
    if (reader.Size() == 0 || StartsAsArchive(reader)) return;
    throw ExceptionPL(FormatText(CStringRange("{archive} exists and is not an archive\n"),
                                 {EscapeForDisplay(archive.Range(), false).Range()}));
}

}  // namespace

NewArchive::NewArchive(const FileLocation& archive, Use use) : archive(archive) {
    FileItem existing;
    FileLocation placed = archive;
    if (use != Use::Scratch && existing.Query(archive)) {
        // A link that leads nowhere is refused here, naming it.
        WindowsPlatform::FileWritingPath probe;
        probe.OpenExistingForWriting(archive);
        if (use == Use::ReplacingArchive) RefuseUnlessArchive(archive, probe);
        FileIdentity identity;
        if (ReadFileIdentity(probe.Handle(), identity)) {
            replaced = identity;
            replacedSize = existing.Size();
        }
        // A link stays a link: the archive replaces the file it finally leads to.
        if ((existing.Attributes() & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            placed = probe.FinalLocation();
        }
        probe.Close();
    }
    replacement.emplace(placed, archive);
}

void NewArchive::Commit() {
    replacement->Commit("interrupted after the work was done: the new archive is in place");
}

void NewArchive::SkipItselfIn(ArchiveWriter& writer) const {
    const ByteString temporaryText = replacement->Temporary().Text();
    const ByteString archiveText = archive.Text();
    writer.SkipFile(replacement->Identity(), LastComponent(temporaryText), std::nullopt);
    if (replaced) writer.SkipFile(*replaced, LastComponent(archiveText), replacedSize);
}
