#include "app/new_archive.h"

#include "app/path_text.h"
#include "fs/file_item.h"
#include "fs/open_file.h"

NewArchive::NewArchive(const FileLocation& archive, Use use) : archive(archive) {
    FileItem existing;
    FileLocation placed = archive;
    if (use == Use::Replacing && existing.Query(archive)) {
        // A link that leads nowhere is refused here, naming it.
        WindowsPlatform::FileWritingPath probe;
        probe.OpenExistingForWriting(archive);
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
