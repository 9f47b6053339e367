#include "fs/file_loop.h"

#include "errors/raising_conversion.h"
#include "fs/file_errors.h"
#include "fs/file_operations.h"
#include "text/format_text.h"
#include "text/transcode.h"

namespace {

ConstWideRange FoundName(const WIN32_FIND_DATAW& data) {
    const WCHAR* end = data.cFileName;
    const WCHAR* limit = data.cFileName + MAX_PATH;
    while (end != limit && *end != 0) ++end;
    return {data.cFileName, end};
}

}  // namespace

FileLoop::FileLoop(const FileLocation& where, ConstByteRange wildcard, bool passEntryFailures)
    : passEntryFailures(passEntryFailures) {
    if (QueryAttributes(where) == INVALID_FILE_ATTRIBUTES) {
        // Only a missing location makes no loop; one that cannot be examined is no empty one.
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
            RaisePathError(where, code);
        }
        return;
    }
    const uint32_t attributes = QueryAttributes(where);
    if (attributes == INVALID_FILE_ATTRIBUTES) throw InvalidFileAttrs(0);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
    initialized = true;
    directory = where;
    pattern = wildcard.IsEmpty() ? ByteString("*.*") : ByteString(wildcard);
    try {
        StartSearch();
    } catch (...) {
        CloseSearch();  // no destructor runs for a loop that was never made
        throw;
    }
}

FileLoop::~FileLoop() {
    CloseSearch();
}

HANDLE FileLoop::Folder() const {
    return kSearchesAreFolders && search != INVALID_HANDLE_VALUE ? search : nullptr;
}

void FileLoop::CloseSearch() {
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    search = INVALID_HANDLE_VALUE;
}

void FileLoop::StartSearch() {
    CloseSearch();
    done = false;
    const ByteString text = directory.Text();
    ByteString prefix = text;
    const uint8_t last = text.IsEmpty() ? 0 : text.End()[-1];
    if (last != '\\' && last != '/') prefix.Append('\\');
    const ByteString query = FormatText(CStringRange("{p}{w}"), {prefix.Range(), pattern.Range()});
    current.data.cFileName[0] = 0;
    search = FindFirstFileW(FileLocation(query).ToWide(259).Begin(), &current.data);
    if (search == INVALID_HANDLE_VALUE) {
        // "Not found" is a pattern that matches nothing; anything else is a directory whose
        // listing cannot start, which must not pass for an empty one.
        const DWORD code = GetLastError();
        End(code == ERROR_FILE_NOT_FOUND ? static_cast<DWORD>(ERROR_NO_MORE_FILES) : code, false);
        return;
    }
    Advance();
}

bool FileLoop::FindNext() {
    current.data.cFileName[0] = 0;
    if (FindNextFileW(search, &current.data)) return true;
    End(GetLastError());
    return false;
}

void FileLoop::End(uint32_t code, bool canPass) {
    current.valid = false;
    // Where the search tells which entry it could not read, the error names that entry.
    const ByteString name = WideToUtf8(FoundName(current.data));
    const bool named = !name.IsEmpty() && !EqualBytes(name.Range(), CStringRange(".")) &&
                       !EqualBytes(name.Range(), CStringRange(".."));
    if (code != ERROR_NO_MORE_FILES && named && canPass && passEntryFailures) {
        try {
            RaisePathError(directory.Join(name.Range()), code);
        } catch (...) {
            entryFailure = std::current_exception();
        }
        failedName = name;
        return;
    }
    // The search stays open until the loop goes: its folder handle may still be in use.
    done = true;
    if (code == ERROR_NO_MORE_FILES) return;
    // A code the path table lets pass still ends the listing early: never report it as done.
    if (LetsPass(ErrorTable::Path, code)) throw FileIOError(directory, code);
    RaisePathError(named ? directory.Join(name.Range()) : directory, code);
}

bool FileLoop::IsRejected() const {
    const ByteString name = WideToUtf8(FoundName(current.data));
    if (name.IsEmpty() || EqualBytes(name.Range(), CStringRange(".")) ||
        EqualBytes(name.Range(), CStringRange(".."))) {
        return true;
    }
    WideString wideName = TranscodeU8ToU16(name.Range());
    WideString widePattern = TranscodeU8ToU16(pattern.Range());
    wideName = MakeZeroTerminated(static_cast<WideString&&>(wideName));
    widePattern = MakeZeroTerminated(static_cast<WideString&&>(widePattern));
    return !PathMatchSpecW(wideName.Begin(), widePattern.Begin());
}

void FileLoop::Advance() {
    while (IsRejected()) {
        if (!FindNext()) return;
    }
    const ByteString name = WideToUtf8(FoundName(current.data));
    // A name Windows cannot hold (only another system lists one) would turn into a path or a
    // wildcard when it is looked up again, and could not be written back.
    if (!HoldsOnlyNameBytes(name.Range())) {
        End(ERROR_INVALID_NAME);
        return;
    }
    current.location = directory.Join(name.Range());
    current.valid = true;
}

void FileLoop::Next() {
    if (!initialized || done) return;
    entryFailure = nullptr;
    if (FindNext()) Advance();
}

const FileItem& FileLoop::Current() {
    if (!initialized) throw FileLoopUninitialized();
    result = current;
    return result;
}
