#include "fs/file_item.h"

#include <cstring>

#include "errors/raising_conversion.h"
#include "fs/file_errors.h"
#include "fs/open_file.h"
#include "text/transcode.h"
#include "time/fat_volume.h"
#include "time/file_time.h"

FileItem::FileItem() {
    std::memset(&data, 0, sizeof data);
}

FileItem::FileItem(const FileLocation& where) : FileItem() {
    location = where;
    Find();
    EnsureValid();
}

bool FileItem::Query(const FileLocation& where) {
    location = where;
    Find();
    return valid;
}

void FileItem::Find() {
    valid = false;
    if (location.IsEmpty()) return;
    const WideString path = location.ToWide(259);
    const HANDLE search = FindFirstFileW(path.Begin(), &data);
    // A failed lookup does not clear data, so the record means nothing while valid is false.
    if (search == INVALID_HANDLE_VALUE) return;
    FindClose(search);
    valid = true;
}

ByteString FileItem::FoundName() const {
    // The scan is bounded by the array, so a name without a terminator cannot run past it.
    const WCHAR* end = data.cFileName;
    while (end != data.cFileName + MAX_PATH && *end != 0) ++end;
    return WideToUtf8(ConstWideRange(data.cFileName, end));
}

void FileItem::EnsureValid() const {
    if (!valid) throw FileItemError(location, 0);
}

Time FileItem::LastWriteTime() const {
    EnsureValid();
    return FileTimeToTime(FileTimeValue(data.ftLastWriteTime),
                          IsFatVolumePath(location.Text().Range()));
}

void FileItem::SetLastWriteTime(Time time) {
    EnsureValid();
    // A wrapped value would set some other time, or one of the values SetFileTime reads as "do
    // not change".
    if (!FileTimeHolds(time)) throw FileItemError(location, 0);
    data.ftLastWriteTime =
        MakeFileTime(TimeToFileTime(time, IsFatVolumePath(location.Text().Range())));
    const WideString path = location.ToWide(259);
    const DWORD attributes = data.dwFileAttributes;
    const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // A read-only file cannot be opened with GENERIC_WRITE, so the bit is cleared first:
    // attributes 0x21 (archive and read-only) become 0x20 here and return to 0x21 below.
    if (readOnly && !SetFileAttributesW(path.Begin(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        throw FileItemError(location, 0);
    }
    bool done = false;
    const HANDLE file =
        CreateFileW(path.Begin(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        done = SetFileTime(file, nullptr, nullptr, &data.ftLastWriteTime) != 0;
        CloseHandle(file);
    }
    // Runs before the throw, so a failed open or SetFileTime also gets the read-only attribute put
    // back.
    if (readOnly) SetFileAttributesW(path.Begin(), attributes);
    if (!done) throw FileItemError(location, 0);
}

// The handle is already open for writing, so the read-only attribute needs no handling here.
void SetLastWriteTime(const WindowsPlatform::FileWritingPath& file, Time time) {
    if (!FileTimeHolds(time)) throw FileItemError(file.Location(), 0);
    const FILETIME lastWrite =
        MakeFileTime(TimeToFileTime(time, IsFatVolumePath(file.Location().Text().Range())));
    if (!SetFileTime(file.Handle(), nullptr, nullptr, &lastWrite)) {
        throw FileItemError(file.Location(), 0);
    }
}

void SetFolderLastWriteTime(HANDLE parent, const FileLocation& location, Time time) {
    if (!FileTimeHolds(time)) throw FileItemError(location, 0);
    const FILETIME lastWrite =
        MakeFileTime(TimeToFileTime(time, IsFatVolumePath(location.Text().Range())));
    if (parent != nullptr) {
        const WideString name = MakeZeroTerminated(TranscodeU8ToU16(location.Name().Range()));
        if (!SetFolderTimeInside(parent, name.Begin(), &lastWrite)) {
            throw FileItemError(location, 0);
        }
        return;
    }
    const WideString path = location.ToWide(259);
    const HANDLE folder = CreateFileW(
        path.Begin(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) throw FileItemError(location, 0);
    const bool done = SetFileTime(folder, nullptr, nullptr, &lastWrite) != 0;
    CloseHandle(folder);
    if (!done) throw FileItemError(location, 0);
}
