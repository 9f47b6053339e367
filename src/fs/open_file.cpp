#include "fs/open_file.h"

#include <algorithm>
#include <vector>

#include "fs/file_errors.h"
#include "text/transcode.h"

namespace WindowsPlatform {

FileReadingPath::FileReadingPath(const FileLocation& location) {
    OpenForReading(location);
}

void FileReadingPath::Abandon() noexcept {
    if (handle != nullptr) CloseHandle(handle);
    handle = nullptr;
}

FileReadingPath::~FileReadingPath() {
    // A destructor has no way to report a failed close without ending the process; callers
    // that care close explicitly.
    try {
        Close();
    } catch (...) {
    }
}

void FileReadingPath::OpenForReading(const FileLocation& where) {
    Open(where, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
}

void FileReadingPath::OpenForReadingInside(HANDLE folder, const FileLocation& where) {
    Open(where, GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ, FILE_ATTRIBUTE_NORMAL, false, nullptr,
         folder);
}

void FileReadingPath::Open(const FileLocation& where, DWORD access, DWORD disposition,
                           DWORD shareMode, DWORD flags, bool replaceLinked,
                           const FileLocation* shownAs, HANDLE folder) {
    location = shownAs != nullptr ? *shownAs : where;
    // Inside a folder only the last name is looked up; a name is never long enough for a prefix.
    const WideString path = folder != nullptr
                                ? MakeZeroTerminated(TranscodeU8ToU16(where.Name().Range()))
                                : where.ToWide(259);
    const auto create = [&](DWORD how) {
        return folder != nullptr
                   ? CreateFileInside(folder, path.Begin(), access, shareMode, how)
                   : CreateFileW(path.Begin(), access, shareMode, nullptr, how, flags, nullptr);
    };
    // An existing file is truncated in place instead of replaced, so it keeps its attributes,
    // creation time and security settings.
    const bool truncate = disposition == CREATE_ALWAYS;
    handle = create(truncate ? OPEN_ALWAYS : disposition);
    if (handle == INVALID_HANDLE_VALUE) {
        handle = nullptr;
        RaiseHandleError(location, GetLastError());
        return;
    }
    const bool existed = truncate && GetLastError() == ERROR_ALREADY_EXISTS;
    // The type is checked before anything is cut: a device or pipe is refused untouched.
    // A refused handle is closed at once: a constructor that raises has no destructor to close
    // it, and an open handle would keep its share mode.
    const DWORD type = GetFileType(handle);
    if (type == FILE_TYPE_UNKNOWN) {
        const DWORD code = GetLastError();
        Abandon();
        RaiseHandleError(location, code);
    } else if (type != FILE_TYPE_DISK) {
        // A console, printer or pipe: not a file the system reads or writes.
        Abandon();
        throw FilePermissionError(location, ERROR_ACCESS_DENIED);
    }
    if (existed && replaceLinked) {
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(handle, &info)) {
            const DWORD code = GetLastError();
            Abandon();
            RaiseHandleError(location, code);
        }
        if (info.nNumberOfLinks > 1) {
            // Cutting the file would cut its other names too: unlink this name and start afresh.
            Abandon();
            const BOOL deleted = folder != nullptr ? DeleteFileInside(folder, path.Begin())
                                                   : DeleteFileW(path.Begin());
            if (!deleted) RaiseHandleError(location, GetLastError());
            handle = create(CREATE_NEW);
            if (handle == INVALID_HANDLE_VALUE) {
                handle = nullptr;
                RaiseHandleError(location, GetLastError());
            }
            return;
        }
    }
    if (existed && (SetFilePointer(handle, 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
                    !SetEndOfFile(handle))) {
        const DWORD code = GetLastError();
        Abandon();
        RaiseHandleError(location, code);
    }
}

void FileReadingPath::Close() {
    if (handle == nullptr) return;
    const HANDLE closing = handle;
    handle = nullptr;
    if (!CloseHandle(closing)) RaiseHandleError(location, GetLastError());
}

uint64_t FileReadingPath::Size() const {
    DWORD high = 0;
    // Success leaves the last error alone: clear it so an all-ones low part reads as a size.
    SetLastError(0);
    const DWORD low = GetFileSize(handle, &high);
    if (low == INVALID_FILE_SIZE) {
        const DWORD code = GetLastError();
        if (!LetsPass(ErrorTable::Handle, code)) RaiseHandleError(location, code);
    }
    return (static_cast<uint64_t>(high) << 32) | low;
}

bool FileReadingPath::SeekTo(uint64_t position) const {
    LONG high = static_cast<LONG>(position >> 32);
    // A low part of 0xFFFFFFFF is a valid result; only the last error tells a failure.
    SetLastError(0);
    const DWORD low =
        SetFilePointer(handle, static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN);
    return low != INVALID_SET_FILE_POINTER || GetLastError() == 0;
}

FileLocation FileReadingPath::FinalLocation() const {
    const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    if (size == 0) RaiseHandleError(location, GetLastError());
    std::vector<WCHAR> buffer(size);
    const DWORD length =
        GetFinalPathNameByHandleW(handle, buffer.data(), size, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= size) {
        const DWORD code = length == 0 ? GetLastError() : ERROR_INSUFFICIENT_BUFFER;
        RaiseHandleError(location, code);
    }
    ByteString text = TranscodeU16ToU8(ConstWideRange(buffer.data(), buffer.data() + length));
    // "\\?\UNC\server\share" is "\\server\share", "\\?\C:\x" is "C:\x".
    const ConstByteRange all = text.Range();
    const auto startsWith = [&](const char* prefix) {
        const ConstByteRange p = CStringRange(prefix);
        return all.Length() >= p.Length() &&
               EqualBytes(ConstByteRange(all.begin, all.begin + p.Length()), p);
    };
    if (startsWith("\\\\?\\UNC\\")) {
        ByteString rest("\\\\");
        rest.Append(ConstByteRange(all.begin + 8, all.end));
        return FileLocation(rest);
    }
    if (startsWith("\\\\?\\")) return FileLocation(ConstByteRange(all.begin + 4, all.end));
    return FileLocation(text);
}

FileWritingPath::FileWritingPath(const FileLocation& location) {
    OpenForWriting(location);
}

void FileWritingPath::OpenForWriting(const FileLocation& where) {
    Close();
    Open(where, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ);
}

void FileWritingPath::OpenForWritingNotFollowing(const FileLocation& where) {
    Close();
    Open(where, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ,
         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, true);
}

void FileWritingPath::OpenForWritingInside(HANDLE folder, const FileLocation& where) {
    if (folder == nullptr) {
        OpenForWritingNotFollowing(where);
        return;
    }
    Close();
    Open(where, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS, FILE_SHARE_READ,
         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, true, nullptr, folder);
}

void FileWritingPath::OpenExistingForWriting(const FileLocation& where) {
    Close();
    Open(where, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ);
}

bool FileWritingPath::OpenNewOrExistingInside(HANDLE folder, const FileLocation& where) {
    Close();
    constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    // The entry may vanish or appear between the two opens: then the other one is tried again.
    for (int attempt = 1;; ++attempt) {
        try {
            // A file made new may be removed while it is written (an interrupted extraction).
            Open(where, GENERIC_READ | GENERIC_WRITE, CREATE_NEW,
                 FILE_SHARE_READ | FILE_SHARE_DELETE, kFlags, false, nullptr, folder);
            return true;
        } catch (const FileIOError& error) {
            if (error.Code() != ERROR_FILE_EXISTS && error.Code() != ERROR_ALREADY_EXISTS) throw;
        }
        try {
            Open(where, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_SHARE_READ, kFlags, false,
                 nullptr, folder);
            return false;
        } catch (const FileIOError& error) {
            if (error.Code() != ERROR_FILE_NOT_FOUND || attempt == 8) throw;
        }
    }
}

void FileWritingPath::CreateNew(const FileLocation& path, const FileLocation& shownAs,
                                HANDLE folder) {
    Close();
    Open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_SHARE_READ | FILE_SHARE_DELETE,
         FILE_ATTRIBUTE_NORMAL, false, &shownAs, folder);
}

void FileWritingPath::Flush() {
    if (!FlushFileBuffers(Handle())) RaiseFlushError(Location(), GetLastError());
}

void FileWritingPath::Discard() noexcept {
    if (Handle() == nullptr) return;
    try {
        Close();
    } catch (...) {
    }
    try {
        DeleteFileW(Location().ToWide(259).Begin());
    } catch (...) {
    }
}

void FileWritingPath::WriteAt(uint64_t position, const uint8_t* begin, size_t size) {
    if (!SeekTo(position)) RaiseWriteError(Location(), GetLastError());
    while (size != 0) {
        DWORD written = 0;
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 0x40000000));
        if (!WriteFile(Handle(), begin, want, &written, nullptr)) {
            RaiseWriteError(Location(), GetLastError());
        }
        if (written == 0) throw FileIOError(Location(), 0);
        begin += written;
        size -= written;
    }
}

}  // namespace WindowsPlatform
