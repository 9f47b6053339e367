#include "app/command_runner.h"

#include <cstdio>
#include <optional>
#include <string>

#include "app/console_text.h"
#include "app/new_archive.h"
#include "app/path_text.h"
#include "app/terminal_progress.h"
#include "archive/archive_check.h"
#include "archive/archive_extractor.h"
#include "archive/archive_listing.h"
#include "archive/archive_writer.h"
#include "errors/exception_pl.h"
#include "errors/format_error.h"
#include "fs/file_errors.h"
#include "fs/file_item.h"
#include "fs/file_operations.h"
#include "fs/file_replacement.h"
#include "fs/open_file.h"

namespace {

void Create(const FileLocation& source, const FileLocation& archive, bool wideLengths,
            bool utf8Names, const ArchiveOptions& options) {
    FileItem item;
    if (!item.Query(source)) throw ExceptionPL("Unable to open source location!\n");
    const ByteString text = source.Text();
    // A file is stored under the name it was given by; one that Windows cannot hold would make
    // an archive that cannot be extracted again. A wildcard lets the query find a sibling, so
    // the item found says nothing. Refused with the code Windows gives for such a name.
    const ConstByteRange name = LastComponent(text);
    if (HasWildcard(name) || (!item.IsDirectory() && !HoldsOnlyNameBytes(name))) {
        RaisePathError(source, ERROR_INVALID_NAME);
    }
    TerminalProgress progress(0);
    // The archive would replace the one file it is to hold. Windows gives this code when a file
    // held open for reading is opened for writing.
    if (!item.IsDirectory() && IsSameFile(source, archive)) {
        RaiseHandleError(archive, ERROR_SHARING_VIOLATION);
    }
    NewArchive target(archive);
    try {
        ArchiveWriter writer(target.File(), false, wideLengths, utf8Names, options);
        writer.SetProgress(&progress);
        if (item.IsDirectory()) {
            // The archive may lie inside its own source: neither the new file nor the one it
            // replaces is stored.
            target.SkipItselfIn(writer);
            ArchiveWriter::AddTree(writer, source, {});
        } else {
            try {
                writer.AddItem(source, LastComponent(text), item.LastWriteTime());
            } catch (const FileItemError&) {
                // Gone since it was looked at: no archive of nothing.
                throw ExceptionPL("Unable to open source location!\n");
            }
        }
        writer.Finish();
        target.Commit();
    } catch (const ArchiveWriterFileTooBigError&) {
        throw ExceptionPL("Input file is too big.\n");
    }
}

// Runs a command that reads the archive: a missing archive and a malformed one are reported in
// the tool's words, the same for every such command.
template <typename Reading>
void ReadArchive(const FileLocation& archive, Reading reading) {
    FileItem item;
    if (!item.Query(archive)) throw ExceptionPL("Unable to open source location!\n");
    try {
        reading(item);
    } catch (const FormatError&) {
        throw ExceptionPL("Invalidly formatted QZArchive file.\n");
    }
}

void Extract(const FileLocation& archive, const FileLocation& target, ArchiveOptions options) {
    ReadArchive(archive, [&](const FileItem& item) {
        MakeDirectory(target);
        TerminalProgress progress(item.Size());
        options.progress = &progress;
        ExtractArchive(archive, target, 0, options);
    });
}

void List(const FileLocation& archive, const ArchiveOptions& options) {
    ReadArchive(archive, [&](const FileItem&) {
        ConsoleText out(STD_OUTPUT_HANDLE);
        ListArchive(archive, out, options);
        // A listing that did not reach its reader is a failure, not a success.
        out.Flush();
    });
}

void Test(const FileLocation& archive, ArchiveOptions options) {
    ReadArchive(archive, [&](const FileItem& item) {
        TerminalProgress progress(item.Size());
        options.progress = &progress;
        // The archive as a whole: bytes after its stream are no part of a sound archive.
        if (CheckArchive(archive, options) != 0) throw FormatError();
    });
}

}  // namespace

void RunCommandLine(const CommandLine& line, const StreamSettings& settings) {
    const FileLocation first(line.first);
    const FileLocation second(line.second);
    ArchiveOptions options;
    options.streams = settings;
    switch (line.command) {
        case Command::Create:
            Create(first, second, line.wideLengths, line.utf8Names, options);
            break;
        case Command::Extract:
            Extract(first, second, options);
            break;
        case Command::List:
            List(first, options);
            break;
        case Command::Test:
            Test(first, options);
            break;
        case Command::Help:  // printed by the driver
        case Command::Version:
        case Command::Compare:  // a long command only
            break;
    }
}
