// Win32 path text -> POSIX path text.
#include "platform/posix/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/posix/error_map.h"
#include "platform/posix/handles.h"

namespace PosixFiles {

std::string WideToUtf8Text(const WCHAR* text, size_t size) {
    // ASCII, as most paths are, is copied unit for byte; the rest is encoded from the first
    // unit that is not.
    size_t ascii = 0;
    while (ascii < size && text[ascii] < 0x80) ++ascii;
    std::string result(ascii, '\0');
    for (size_t i = 0; i < ascii; ++i) result[i] = static_cast<char>(text[i]);
    if (ascii == size) return result;
    result.reserve(size + (size - ascii) * 2);
    for (size_t i = ascii; i < size; ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < size && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        if (code < 0x80) {
            result += static_cast<char>(code);
        } else if (code < 0x800) {
            result += static_cast<char>(0xC0 | (code >> 6));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            result += static_cast<char>(0xE0 | (code >> 12));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            result += static_cast<char>(0xF0 | (code >> 18));
            result += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            result += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            result += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return result;
}

bool NativeToWide(const std::string& name, WCHAR* out, size_t capacity) {
    size_t used = 0;
    for (size_t start = 0;;) {
        size_t slash = name.find('/', start);
        if (slash == std::string::npos) slash = name.size();
        const auto length = static_cast<int>(slash - start);
        if (length > 0) {
            const int needed =
                MultiByteToWideChar(CP_ACP, 0, name.data() + start, length, nullptr, 0);
            if (needed <= 0 || used + static_cast<size_t>(needed) + 1 > capacity) return false;
            if (MultiByteToWideChar(CP_ACP, 0, name.data() + start, length, out + used, needed) !=
                needed) {
                return false;
            }
            used += static_cast<size_t>(needed);
        }
        if (slash == name.size()) break;
        if (used + 2 > capacity) return false;
        out[used++] = u'/';
        start = slash + 1;
    }
    out[used] = 0;
    return true;
}

namespace {

bool HasNonAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

bool Exists(const std::string& path) {
    struct stat entry;
    return lstat(path.c_str(), &entry) == 0;
}

// The path with each component that does not exist as UTF-8 but does under its Windows-1252
// bytes given in those. Only a path that does not exist as it is costs more than one lstat.
std::string OnDisk(const std::string& path) {
    if (!HasNonAscii(path) || Exists(path)) return path;
    std::string result;
    std::string legacy;
    bool found = true;  // every component so far exists; below a missing one nothing does
    for (size_t start = 0;;) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        const std::string component = path.substr(start, slash - start);
        if (found && Windows1252Name(component, legacy) && !Exists(result + component)) {
            found = Exists(result + legacy);
            result += found ? legacy : component;
        } else {
            result += component;
        }
        if (slash == path.size()) break;
        result += '/';
        start = slash + 1;
    }
    return result;
}

// ToPosixPath without looking at the disk.
bool ToPosixText(LPCWSTR path, std::string& result) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    size_t length = 0;
    while (path[length] != 0) ++length;
    std::string text = WideToUtf8Text(path, length);
    if (text.rfind("\\\\?\\UNC\\", 0) == 0) {
        text.replace(0, 8, "//");
    } else if (text.rfind("\\\\?\\", 0) == 0) {
        text.erase(0, 4);
    }
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    if (text.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    result = static_cast<std::string&&>(text);
    return true;
}

}  // namespace

bool ToPosixPath(LPCWSTR path, std::string& result) {
    if (!ToPosixText(path, result)) return false;
    result = OnDisk(result);
    return true;
}

}  // namespace PosixFiles

namespace {

// A path's UTF-16 form into buffer, as GetFullPathNameW returns it: the length without the
// terminator, the size needed with it when size units do not hold it, 0 on failure. filePart as
// there.
DWORD ReturnPath(const std::string& posixPath, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
    std::u16string wide(posixPath.size() + 1, u'\0');
    if (!PosixFiles::NativeToWide(posixPath, wide.data(), wide.size())) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    wide.resize(std::char_traits<char16_t>::length(wide.data()));
    const auto length = static_cast<DWORD>(wide.size());
    if (buffer == nullptr || size <= length) return length + 1;
    for (DWORD i = 0; i <= length; ++i) buffer[i] = wide.c_str()[i];
    if (filePart != nullptr) {
        const auto slash = wide.rfind(u'/');
        *filePart = slash + 1 < length ? buffer + slash + 1 : nullptr;
    }
    return length;
}

}  // namespace

DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
    std::string posixPath;
    // The text as given: the full path is text, not a place on disk.
    if (!PosixFiles::ToPosixText(path, posixPath)) return 0;
    if (posixPath[0] != '/') {
        char directory[PATH_MAX];
        if (getcwd(directory, sizeof directory) == nullptr) {
            SetLastError(PosixFiles::Win32ErrorFromErrno(errno));
            return 0;
        }
        const std::string base = directory;
        posixPath = (base == "/" ? base : base + "/") + posixPath;
    }
    return ReturnPath(posixPath, size, buffer, filePart);
}

DWORD GetFinalPathNameByHandleW(HANDLE file, LPWSTR buffer, DWORD size, DWORD flags) {
    const PosixFiles::FileObject* object = PosixFiles::FindFile(file);
    if (object == nullptr) return 0;
    if (flags != FILE_NAME_NORMALIZED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The system keeps the path each descriptor was opened by, with its links resolved.
    const std::string link = "/proc/self/fd/" + std::to_string(object->fd);
    char path[PATH_MAX];
    const ssize_t got = readlink(link.c_str(), path, sizeof path);
    if (got <= 0 || got == static_cast<ssize_t>(sizeof path) || path[0] != '/') {
        SetLastError(got < 0 ? PosixFiles::Win32ErrorFromErrno(errno) : ERROR_NOT_SUPPORTED);
        return 0;
    }
    return ReturnPath(std::string(path, static_cast<size_t>(got)), size, buffer, nullptr);
}

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
    const char* variable = std::getenv("TMPDIR");
    std::string path = variable != nullptr && *variable != 0 ? variable : "/tmp";
    if (path.back() != '/') path += '/';
    return ReturnPath(path, size, buffer, nullptr);
}
