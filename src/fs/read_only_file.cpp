/*
 * Looks at one existing file through a handle and switches its read-only attribute off and on
 * again. The constructor records the attributes and leaves the handle open for MakeWritable, which
 * writes them back without the read-only bit and closes it. Restore then opens the same name anew
 * and writes the recorded value.
 */
#include "fs/read_only_file.h"

#include "fs/file_errors.h"
#include "text/transcode.h"

namespace {

// The attributes set through handle; 0 would leave them as they are.
BOOL SetAttributes(HANDLE handle, DWORD attributes) {
    // The times stay zero, which leaves the file's timestamps unchanged.
    FILE_BASIC_INFO basic{};
    // A file marked only read-only (0x1) comes to 0 once that bit is cleared.
    basic.FileAttributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(HANDLE folder, const FileLocation& location)
    : folder(folder), location(location) {
    if (!Open()) return;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info)) return;
    attributes = info.dwFileAttributes;
    links = info.nNumberOfLinks;
    constexpr DWORD kNoFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    readOnly = (attributes & kNoFile) == 0 && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

ReadOnlyFile::~ReadOnlyFile() {
    Close();
}

bool ReadOnlyFile::Open() {
    constexpr DWORD kAccess = GENERIC_READ | FILE_WRITE_ATTRIBUTES;
    constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    try {
        if (folder != nullptr) {
            const WideString name = MakeZeroTerminated(TranscodeU8ToU16(location.Name().Range()));
            handle = CreateFileInside(folder, name.Begin(), kAccess, kShareAll, OPEN_EXISTING);
        } else {
            // Opens a link itself, not its target, so that the constructor sees the reparse
            // attribute and leaves readOnly false.
            handle = CreateFileW(location.ToWide(259).Begin(), kAccess, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        }
    } catch (...) {
        handle = INVALID_HANDLE_VALUE;  // a name that cannot be converted is none to look at
    }
    return handle != INVALID_HANDLE_VALUE;
}

void ReadOnlyFile::Close() noexcept {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
}

void ReadOnlyFile::MakeWritable() {
    if (!SetAttributes(handle, attributes & ~FILE_ATTRIBUTE_READONLY)) {
        const DWORD code = GetLastError();
        RaiseHandleError(location, code);
    }
    Close();
}

void ReadOnlyFile::Restore() noexcept {
    // The handle is still open if MakeWritable raised; after its success Open needs folder to be
    // open still.
    if (handle == INVALID_HANDLE_VALUE && !Open()) return;
    SetAttributes(handle, attributes);
    Close();
}
