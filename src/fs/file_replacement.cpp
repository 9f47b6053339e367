/*
 * Writes a file under a random temporary name in the target's own folder and renames it over the
 * target on Commit. The constructor creates the file and records its identity, the caller writes
 * through File(), and Commit flushes, closes and renames. The committed flag decides whether the
 * destructor still has a temporary file to delete, while the cleanup callback does the same
 * deletion on an interrupt.
 */
#include "fs/file_replacement.h"

#include <chrono>
#include <cstdio>
#include <random>

#include "fs/file_errors.h"

FileLocation TemporaryBeside(const FileLocation& target) {
    std::random_device device;
    // One draw fills the upper 32 bits and the other the lower; the clock is mixed in so that
    // names differ even if the device repeats itself.
    uint64_t random = (static_cast<uint64_t>(device()) << 32) ^ device();
    random ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[32];
    const int suffixLength = std::snprintf(suffix, sizeof suffix, ".%016llx.partial",
                                           static_cast<unsigned long long>(random));
    ByteString text = target.Text();
    // The last name and the suffix must fit in one name of 255 bytes.
    const ConstByteRange whole = text.Range();
    const uint8_t* nameStart = whole.end;
    while (nameStart != whole.begin && nameStart[-1] != '/' && nameStart[-1] != '\\') --nameStart;
    // The suffix takes 1 + 16 + 8 = 25 bytes, which leaves 230 for the name: one of 300 bytes is
    // cut to 230.
    const size_t most = 255 - static_cast<size_t>(suffixLength);
    if (static_cast<size_t>(whole.end - nameStart) > most) {
        // Steps back over UTF-8 continuation bytes: if byte 230 is the second of a two-byte
        // character, the cut moves to 229 and drops it whole.
        const uint8_t* cut = nameStart + most;
        while (cut != nameStart && (*cut & 0xC0) == 0x80) --cut;
        text = ByteString(ConstByteRange(whole.begin, cut));
    }
    for (const char* c = suffix; *c != 0; ++c) text.Append(static_cast<uint8_t>(*c));
    return FileLocation(text);
}

FileReplacement::FileReplacement(const FileLocation& target) : FileReplacement(target, target) {}

FileReplacement::FileReplacement(const FileLocation& target, const FileLocation& shownAs)
    : target(target),
      shownAs(shownAs),
      temporary(TemporaryBeside(target)),
      temporaryWide(temporary.ToWide(259)),
      cleanup([this] { DeleteFileW(temporaryWide.Begin()); }) {
    // Created and registered as one step: an interrupt between the two would leave the file.
    InterruptHold hold;
    file.CreateNew(temporary, shownAs);
    // No destructor runs for an object whose constructor throws, so the file is removed here. The
    // error code is read first, as closing and deleting may overwrite it.
    if (!ReadFileIdentity(file.Handle(), identity)) {
        const DWORD code = GetLastError();
        file.Close();
        DeleteFileW(temporaryWide.Begin());
        RaiseHandleError(shownAs, code);
    }
}

FileReplacement::~FileReplacement() {
    if (committed) return;
    try {
        // Closed first, since Windows can refuse to delete a file that is still open.
        file.Close();
    } catch (...) {
        // The file goes either way.
    }
    DeleteFileW(temporaryWide.Begin());
}

void FileReplacement::Commit(const char* notice) {
    // The data is flushed before the rename, so that the target's name never leads to contents not
    // yet written out.
    file.Flush();
    file.Close();
    // An interrupt either removes the temporary file before the rename or finds it renamed.
    InterruptHold hold;
    if (!MoveFileExW(temporaryWide.Begin(), target.ToWide(259).Begin(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD code = GetLastError();
        RaisePathError(shownAs, code);
    }
    // Set only after the rename succeeded; an exception before this leaves the deletion to the
    // destructor.
    committed = true;
    if (notice != nullptr) SetInterruptNotice(notice);
}
