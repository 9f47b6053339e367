// Win32 path text -> POSIX path text.
#include "platform/posix/paths.h"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/posix/error_map.h"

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

bool Utf8ToWideName(const std::string& name, WCHAR* out, size_t capacity) {
    const int needed =
        MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
    if (needed < 0 || static_cast<size_t>(needed) + 1 > capacity) return false;
    if (needed > 0 && MultiByteToWideChar(CP_UTF8, 0, name.data(), static_cast<int>(name.size()),
                                          out, needed) != needed) {
        return false;
    }
    out[needed] = 0;
    return true;
}

bool ToPosixPath(LPCWSTR path, std::string& result) {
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

}  // namespace PosixFiles

DWORD GetFullPathNameW(LPCWSTR path, DWORD size, LPWSTR buffer, LPWSTR* filePart) {
    std::string posixPath;
    if (!PosixFiles::ToPosixPath(path, posixPath)) return 0;
    if (posixPath[0] != '/') {
        char directory[PATH_MAX];
        if (getcwd(directory, sizeof directory) == nullptr) {
            SetLastError(PosixFiles::Win32ErrorFromErrno(errno));
            return 0;
        }
        const std::string base = directory;
        posixPath = (base == "/" ? base : base + "/") + posixPath;
    }
    std::u16string wide(posixPath.size() + 1, u'\0');
    if (!PosixFiles::Utf8ToWideName(posixPath, wide.data(), wide.size())) {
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
