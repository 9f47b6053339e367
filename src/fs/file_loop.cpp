#include "fs/file_loop.h"

#include "fs/file_errors.h"
#include "fs/file_operations.h"
#include "text/edge_conversion.h"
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

FileLoop::FileLoop(const FileLocation& where, ConstByteRange wildcard) {
    if (QueryAttributes(where) == INVALID_FILE_ATTRIBUTES) return;
    const uint32_t attributes = QueryAttributes(where);
    if (attributes == INVALID_FILE_ATTRIBUTES) throw InvalidFileAttrs(0);
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return;
    initialized = true;
    directory = where;
    pattern = wildcard.IsEmpty() ? ByteString("*.*") : ByteString(wildcard);
    StartSearch();
}

FileLoop::~FileLoop() { CloseSearch(); }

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
    search = FindFirstFileW(FileLocation(query).ToWide(259).Begin(), &current.data);
    if (search == INVALID_HANDLE_VALUE) RaiseUnlessExhausted(GetLastError());
    Advance();
}

void FileLoop::RaiseUnlessExhausted(uint32_t code) const {
    // A directory that cannot be listed (access denied, gone, a read error) would otherwise look
    // empty and its entries would be left out of an archive without a word.
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_NO_MORE_FILES) {
        RaisePathError(directory, code);
    }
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
    if (search != INVALID_HANDLE_VALUE) {
        while (IsRejected()) {
            if (!FindNextFileW(search, &current.data)) {
                const DWORD code = GetLastError();
                CloseSearch();
                RaiseUnlessExhausted(code);
                break;
            }
        }
    }
    if (search == INVALID_HANDLE_VALUE) {
        done = true;
        current.valid = false;
        return;
    }
    const ByteString name = WideToUtf8(FoundName(current.data));
    current.location = directory.Join(name.Range());
    current.valid = true;
}

void FileLoop::Next() {
    if (done) return;
    if (!FindNextFileW(search, &current.data)) {
        const DWORD code = GetLastError();
        CloseSearch();
        RaiseUnlessExhausted(code);
    }
    Advance();
}

const FileItem& FileLoop::Current() {
    if (!initialized) throw FileLoopUninitialized();
    result = current;
    return result;
}
