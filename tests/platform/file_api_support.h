// Helpers for tests that drive the Win32 file API against a real temporary directory.
#pragma once

#include <string>

#include "errors/raising_conversion.h"
#include "platform/win32.h"
#include "support/bytes.h"
#include "text/wide_string.h"

// Zero-terminated UTF-16 of a UTF-8 path.
inline WideString WidePath(const std::string& utf8) {
    return MakeZeroTerminated(Utf8ToWide(Bytes(utf8)));
}

// A file handle closed at scope end.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle) : handle(handle) {}
    ~ScopedHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    HANDLE Get() const { return handle; }
    bool IsValid() const { return handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle;
};

inline HANDLE OpenFile(const std::string& path, DWORD access, DWORD disposition) {
    return CreateFileW(WidePath(path).Begin(), access, FILE_SHARE_READ, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A plain file reads as NORMAL on our POSIX layer and as ARCHIVE (set on every new file) on
// Windows.
inline bool IsPlainFileAttributes(DWORD attributes) {
    return attributes == FILE_ATTRIBUTE_NORMAL || attributes == FILE_ATTRIBUTE_ARCHIVE;
}

inline DWORD Attributes(const std::string& path) {
    return GetFileAttributesW(WidePath(path).Begin());
}

// The UTF-8 text of a zero-terminated find-data name.
inline std::string FoundName(const WIN32_FIND_DATAW& data) {
    const WCHAR* end = data.cFileName;
    while (*end != 0) ++end;
    return Str(WideToUtf8(ConstWideRange(data.cFileName, end)).Range());
}
