/*
 * Turns a caught exception into a path and a phrase. FailureLine and FailureReason both go through
 * Describe, which sorts the exception by its class; the first test that matches decides, so the
 * order of the tests is part of the result. File errors go on to FileWords, and errors of the
 * archive's bytes go to ArchiveWords when an ArchiveStart was given. FileWords may look at the
 * disk again through WhatStands, Readable and FileOnTheWay, so its words then tell what stands
 * there when the message is made, not when the call failed.
 */
#include "app/failure_words.h"

#include <new>
#include <string>
#include <typeinfo>

#include "archive/archive_writer.h"
#include "archive/record_format.h"
#include "archive/record_writer.h"
#include "base/data_reader.h"
#include "errors/exception_pl.h"
#include "errors/format_error.h"
#include "errors/windows_error.h"
#include "errors/windows_error_text.h"
#include "fs/file_errors.h"
#include "fs/file_item.h"
#include "fs/file_location.h"
#include "fs/file_loop.h"
#include "streams/compressed_file.h"
#include "streams/container_signature.h"
#include "streams/zlib_filter.h"
#include "text/character_set_result.h"
#include "text/display_escape.h"
#include "text/format_text.h"

namespace {

// The container's signature and checksum come before its zlib stream.
constexpr uint64_t kContainerHeaderBytes = kContainerSignatureSize + 4;

// Path and words stay apart so that FailureLine can join them while FailureReason takes the words
// alone.
struct Described {
    ByteString path;  // as it is shown; empty for none
    ByteString words;
};

// Works on a copy, so the failure's own path is left as it is. Separators are turned before the
// escaping, so the replacement cannot touch anything EscapeForDisplay puts in. With
// kMessagePathsUseSlash set, out\a.txt is shown as out/a.txt.
ByteString Shown(ConstByteRange path) {
    ByteString shown(path);
    if (kMessagePathsUseSlash) {
        for (uint8_t* p = shown.Begin(); p != shown.End(); ++p) {
            if (*p == '\\') *p = '/';
        }
    }
    // A backslash here is a separator, so it stays one.
    return EscapeForDisplay(shown.Range(), false);
}

Described Words(ByteString path, const char* words) {
    return {static_cast<ByteString&&>(path), ByteString(words)};
}

// What stands at a path, as far as a failure's words need it.
enum class Standing : uint8_t { Nothing, Folder, UnlistableFolder, File, Device };

// Answers with a Standing and turns exceptions met on the way into one, because it runs while
// another failure is being described. The result steers FileWords between "a folder where a file
// is needed", "a device or FIFO" and "permission denied".
Standing WhatStands(const FileLocation& location) {
    FileItem item;
    try {
        if (!item.Query(location)) return Standing::Nothing;
        if (item.IsDirectory()) {
            // The loop is built for its constructor alone: if the folder cannot be listed it
            // throws, and the catch below answers UnlistableFolder. FileWords then says
            // "permission denied" instead of blaming the path for being a folder.
            FileLoop loop(location);
            return Standing::Folder;
        }
    } catch (const std::exception&) {
        // An item that is already valid was found before the throw, so something is there that
        // could not be listed; otherwise nothing is known of the path.
        return item.IsValid() ? Standing::UnlistableFolder : Standing::Nothing;
    }
    // Opened for nothing but its type: a device or pipe is no file of a disk.
    const HANDLE handle =
        CreateFileW(location.ToWide(259).Begin(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Query has found the entry, so a refused open does not mean that it is missing. The open asks
    // for no access rights, and a plain file is the answer when even that fails.
    if (handle == INVALID_HANDLE_VALUE) return Standing::File;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    // FILE_TYPE_UNKNOWN is also what GetFileType returns when it fails, so it counts as a file; a
    // device needs a positive answer, such as a character device or a pipe.
    return type == FILE_TYPE_DISK || type == FILE_TYPE_UNKNOWN ? Standing::File : Standing::Device;
}

// Tries a real open for reading, since attributes say nothing of access rights. Both share flags
// are given, so another program's open handle for writing does not by itself make the file look
// unreadable.
bool Readable(const FileLocation& location) {
    const HANDLE handle =
        CreateFileW(location.ToWide(259).Begin(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    CloseHandle(handle);
    return true;
}

// Whether a file stands where the path needs a folder: at it or at one of the folders above it.
bool FileOnTheWay(const FileLocation& location) {
    // Climbs from the path itself towards the root, and the first entry that exists decides. For
    // a/b/c with a file at a/b, the query of a/b/c finds nothing, a/b is found and is no folder,
    // so the answer is true. If a/b is missing and a is a folder, the answer is false.
    try {
        for (FileLocation at = location;; at = at.Parent()) {
            FileItem item;
            if (item.Query(at)) return !item.IsDirectory();
            if (at.IsRoot()) return false;
        }
    } catch (const std::exception&) {
        return false;  // no parent to look at
    }
}

// Gives null for a code without words of its own, and a caller must be ready for that; FileWords
// then takes the system's text.
const char* CodeWords(uint32_t code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "no such file or folder";
        case ERROR_ACCESS_DENIED:
            return "permission denied";
        case ERROR_WRITE_PROTECT:
            return "read-only: the disk is write-protected";
        case ERROR_SHARING_VIOLATION:
            return "in use by another program";
        case ERROR_LOCK_VIOLATION:
            return "locked by another program";
        case ERROR_HANDLE_DISK_FULL:
        case ERROR_DISK_FULL:
            return "disk full";
        case ERROR_INVALID_NAME:
            return "a name Windows cannot hold";
        case ERROR_FILENAME_EXCED_RANGE:
            return "a path longer than the system can hold";
        case ERROR_DIRECTORY:
            return "a file where a folder is needed";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "already exists";
        case ERROR_CANT_RESOLVE_FILENAME:
            return "a loop of symbolic links";
        case ERROR_HANDLE_EOF:
            return "ended before its length";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "out of memory";
        case ERROR_DIR_NOT_EMPTY:
            return "a folder that is not empty";
        case ERROR_TOO_MANY_OPEN_FILES:
            return "too many open files";
        case ERROR_FILE_TOO_LARGE:
            return "too large for the disk";
        case ERROR_BROKEN_PIPE:
            return "the other end of the pipe was closed";
        default:
            return nullptr;
    }
}

// Goes from what the failure itself tells to what must be looked up: its description, its class,
// its code, and last the disk. archive may be null, and serves to tell whether the failing path is
// the archive's.
Described FileWords(const FileIOError& failure, const ArchiveStart* archive) {
    const ConstByteRange text = failure.LocationText();
    // Only the console's streams fail with no path.
    ByteString path = text.IsEmpty() ? ByteString("standard output") : Shown(text);
    const FileLocation location(text);
    const uint32_t code = failure.Code();
    // Compares the bytes of the two paths as given, without resolving them. The test for an empty
    // text keeps a stream's failure from matching an archive whose name is empty.
    const bool isArchive =
        archive != nullptr && EqualBytes(text, archive->Name().Range()) && !text.IsEmpty();
    // A description carried by the failure wins over its class and code, and spares the looks at
    // the disk.
    if (failure.Description() != nullptr) return Words(path, failure.Description());
    if (dynamic_cast<const DiskFullError*>(&failure) != nullptr) return Words(path, "disk full");
    // The same early end has two meanings: the archive was cut short, while another file turned
    // out shorter than the length expected of it.
    if (dynamic_cast<const EndOfFileError*>(&failure) != nullptr || code == ERROR_HANDLE_EOF) {
        return Words(path, isArchive ? "cut short" : "ended before its length");
    }
    // Without a path there is nothing to look up, so the code alone decides and the function
    // returns here. ERROR_BROKEN_PIPE, for example, gives "standard output: the other end of the
    // pipe was closed".
    if (text.IsEmpty()) {
        const char* words = CodeWords(code);
        if (words != nullptr) return Words(path, words);
        return {path, code == 0 ? ByteString("cannot be written") : SystemErrorText(code, nullptr)};
    }
    // Windows reports access denied for more than missing rights: opening a folder as a file gives
    // it, and so does writing to a read-only file. What stands at the path tells these apart.
    if (code == ERROR_ACCESS_DENIED) {
        switch (WhatStands(location)) {
            case Standing::Folder:
                return Words(path, "a folder where a file is needed");
            case Standing::Device:
                return Words(path, "a device or FIFO where a file is needed");
            case Standing::File: {
                // A file that can be read but not written is marked read-only.
                FileItem item;
                // The attribute alone does not settle it. A read-only file that cannot be read
                // either is held back by its permissions, so it goes on to "permission denied".
                if (item.Query(location) && (item.Attributes() & FILE_ATTRIBUTE_READONLY) != 0 &&
                    Readable(location)) {
                    return Words(path, "read-only");
                }
                break;
            }
            // Nothing and UnlistableFolder add no better reason, so they get "permission denied"
            // as well.
            default:
                break;
        }
        return Words(path, "permission denied");
    }
    // These codes leave the cause open, so they go on to the looks at the disk. The others are
    // settled in the next block, which means that below it the code is one of these four.
    const bool lookedUp = code == 0 || code == ERROR_FILE_NOT_FOUND ||
                          code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY;
    if (!lookedUp) {
        if (const char* words = CodeWords(code)) return Words(path, words);
        return {path, SystemErrorText(code, nullptr)};
    }
    const bool folderNeeded = dynamic_cast<const DirectoryNotFoundError*>(&failure) != nullptr ||
                              dynamic_cast<const FileFoundError*>(&failure) != nullptr ||
                              code == ERROR_PATH_NOT_FOUND || code == ERROR_DIRECTORY;
    if (folderNeeded && FileOnTheWay(location)) {
        return Words(path, "a file where a folder is needed");
    }
    // This leaves the two not-found codes. It must come before the last return, which would call a
    // link that is there a missing file.
    if (code != 0 && code != ERROR_DIRECTORY) {
        // The entry is there, but not what it leads to.
        FileItem item;
        if (item.Query(location) && (item.Attributes() & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return Words(path, "a symbolic link that leads nowhere");
        }
    }
    // No system code to go by, so the exception's class picks the words, with a look at the disk
    // where one class covers two cases.
    if (code == 0) {
        if (dynamic_cast<const FileFoundError*>(&failure) != nullptr) {
            // Nothing on the disk: the archive holds the path as a file and as a folder.
            return Words(path, WhatStands(location) == Standing::Nothing
                                   ? "stored both as a file and as a folder"
                                   : "a folder where a file is needed");
        }
        if (dynamic_cast<const FileNotFoundError*>(&failure) != nullptr) {
            return Words(path, WhatStands(location) == Standing::Folder
                                   ? "a folder where a file is needed"
                                   : "no such file or folder");
        }
        if (dynamic_cast<const DirectoryNotFoundError*>(&failure) != nullptr) {
            return Words(path, "no such folder");
        }
        if (dynamic_cast<const FileSeekError*>(&failure) != nullptr) {
            return Words(path, "cannot be moved about in");
        }
        // The system took less than it was given, as a full disk may.
        if (typeid(failure) == typeid(FileIOError)) {
            return Words(path, "a write was cut short; the disk may be full");
        }
        // For classes derived from FileIOError that no test above names. The typeid test compares
        // the exact class; a dynamic_cast there would match these too and blame the disk.
        return Words(path, "failed");
    }
    // Not null here: the code can only be ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or
    // ERROR_DIRECTORY, and CodeWords has words for all three.
    return Words(path, CodeWords(code));
}

// A failure of the archive's bytes, told by what its first bytes were.
Described ArchiveWords(const std::exception& failure, const ArchiveStart& archive) {
    using Kind = ArchiveStart::Kind;
    ByteString path = EqualBytes(archive.Name().Range(), CStringRange("-"))
                          ? ByteString("standard input")
                          : Shown(archive.Name().Range());
    // What the first bytes showed comes before the exception's class: an empty file is called
    // empty whichever error the reader stumbled on. Unread and Container settle nothing, so they
    // leave the choice to the tests below.
    switch (archive.Judged()) {
        case Kind::Empty:
            return Words(path, "empty, not an archive");
        case Kind::Cut:
            return Words(path, "cut short");
        case Kind::Other:
            return Words(path, "not an archive");
        case Kind::Records:
            return Words(path, dynamic_cast<const NoMoreData*>(&failure) != nullptr ? "cut short"
                                                                                    : "damaged");
        case Kind::Unread:
        case Kind::Container:
            break;
    }
    if (dynamic_cast<const FileStartingBytesNotRecognized*>(&failure) != nullptr) {
        return Words(path, "not an archive");
    }
    if (dynamic_cast<const NoMoreData*>(&failure) != nullptr) return Words(path, "cut short");
    if (dynamic_cast<const ContainerChecksumMismatch*>(&failure) != nullptr) {
        return Words(path, "damaged: its checksum does not match its contents");
    }
    if (const auto* zlib = dynamic_cast<const ZlibError*>(&failure)) {
        switch (zlib->WhatFailed()) {
            case ZlibError::Cause::InputEnded:
                return Words(path, "cut short");
            case ZlibError::Cause::Checksum:
                return Words(path, "damaged: its checksum does not match its contents");
            // FoundAt counts within the zlib stream, so the header's length is added to give the
            // place in the archive. A fault at 100 is reported as byte kContainerSignatureSize +
            // 104.
            case ZlibError::Cause::BadData: {
                const std::string at = std::to_string(kContainerHeaderBytes + zlib->FoundAt());
                return {path, FormatText(CStringRange("damaged (found at byte {at})"),
                                         {CStringRange(at.c_str())})};
            }
            case ZlibError::Cause::Unknown:
                break;
        }
    }
    return Words(path, "damaged");
}

// Chooses what ArchiveWords may explain. A ZlibError of unknown cause is left out, so Describe
// goes on with it to its later tests.
bool IsArchiveBytesFailure(const std::exception& failure) {
    return dynamic_cast<const FormatError*>(&failure) != nullptr ||
           dynamic_cast<const NoMoreData*>(&failure) != nullptr ||
           dynamic_cast<const UntrustedByteLimitExceeded*>(&failure) != nullptr ||
           (dynamic_cast<const ZlibError*>(&failure) != nullptr &&
            static_cast<const ZlibError&>(failure).WhatFailed() != ZlibError::Cause::Unknown);
}

// Makes one line of a message that may hold several: line breaks at the end are dropped, and each
// one inside becomes a space. "bad\r\nname\n" becomes "bad  name" with two spaces, since \r and \n
// are replaced one by one.
ByteString OwnText(const std::exception& failure) {
    const auto* own = dynamic_cast<const DebuggableException*>(&failure);
    const ConstByteRange text = own != nullptr ? own->Message() : CStringRange(failure.what());
    ByteString line;
    const uint8_t* end = text.end;
    while (end != text.begin && (end[-1] == '\n' || end[-1] == '\r')) --end;
    for (const uint8_t* c = text.begin; c != end; ++c) {
        line.Append(*c == '\n' || *c == '\r' ? static_cast<uint8_t>(' ') : *c);
    }
    return EscapeForDisplay(line.Range(), false);
}

// archive is null when the caller names the entry itself. Failures of the archive's bytes then
// skip ArchiveWords and fall to the later, more general tests.
Described Describe(const std::exception& failure, const ArchiveStart* archive) {
    if (const auto* file = dynamic_cast<const FileIOError*>(&failure)) {
        return FileWords(*file, archive);
    }
    if (archive != nullptr && IsArchiveBytesFailure(failure)) {
        return ArchiveWords(failure, *archive);
    }
    const ByteString none;
    // Comes before ArchiveWriterError, whose branch has words for faulty names alone.
    if (dynamic_cast<const ArchiveWriterFileTooBigError*>(&failure) != nullptr) {
        return Words(none, "a file too large for the archive's length fields");
    }
    if (const auto* record = dynamic_cast<const ArchiveWriterError*>(&failure)) {
        return Words(Shown(record->Name()), record->Name().IsEmpty()
                                                ? "an empty name, which a record cannot hold"
                                                : "a name longer than a record can hold (254 "
                                                  "bytes)");
    }
    // The faulty name is one stored inside the archive, so the path shown is the archive's.
    if (dynamic_cast<const IllegalFileName*>(&failure) != nullptr ||
        dynamic_cast<const IllegalFileNameReserved*>(&failure) != nullptr) {
        ByteString path = archive != nullptr ? Shown(archive->Name().Range()) : ByteString();
        return Words(path, "holds a name that cannot be placed safely here");
    }
    // Tested ahead of ZlibError, so that a failed start of zlib is told as a lack of memory.
    if (dynamic_cast<const ZlibInitError*>(&failure) != nullptr ||
        dynamic_cast<const std::bad_alloc*>(&failure) != nullptr) {
        return Words(none, "out of memory");
    }
    // What arrives here is a ZlibError of unknown cause, or one of another cause when no archive
    // was given.
    if (dynamic_cast<const ZlibError*>(&failure) != nullptr) {
        return Words(none, "compression failed");
    }
    if (const auto* system = dynamic_cast<const Windows::Error*>(&failure)) {
        return {none, SystemErrorText(system->Code(), nullptr)};
    }
    if (dynamic_cast<const CharacterSetResult*>(&failure) != nullptr) {
        return Words(none, "a name that is not valid text");
    }
    // An ExceptionPL brings a message to show, and an exception outside DebuggableException has
    // its what(). Other DebuggableException classes go on to the fixed words below.
    if (dynamic_cast<const ExceptionPL*>(&failure) != nullptr ||
        dynamic_cast<const DebuggableException*>(&failure) == nullptr) {
        return {none, OwnText(failure)};
    }
    // A class of the system's own that carries no text.
    return Words(none, "an unexpected failure");
}

}  // namespace

ByteString FailureLine(const std::exception& failure, const ArchiveStart& archive) {
    const Described described = Describe(failure, &archive);
    // Without a path the separator would stand alone at the start of the line, so the words are
    // returned bare.
    if (described.path.IsEmpty()) return described.words;
    return FormatText(CStringRange("{path}: {words}"),
                      {described.path.Range(), described.words.Range()});
}

ByteString FailureReason(const std::exception& failure) {
    return Describe(failure, nullptr).words;
}
