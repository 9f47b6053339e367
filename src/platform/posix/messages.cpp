// System texts for Win32 error codes. There are no message resources here: each code the system
// meets has a short English text, the matching errno's strerror text where there is one and our
// own wording otherwise. A code without a text fails as Win32 does (317), as do module sources.
#include <locale.h>
#include <string.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/win32.h"

namespace {

constexpr DWORD kErrorMessageNotFound = 317;     // ERROR_MR_MID_NOT_FOUND
constexpr DWORD kErrorLanguageNotFound = 15100;  // ERROR_RESOURCE_LANG_NOT_FOUND
constexpr DWORD kErrorInvalidFlags = 1004;       // ERROR_INVALID_FLAGS

// A code's text: from errno when `text` is null, else our own.
struct MessageEntry {
    DWORD code;
    int errnoValue;
    const char* text;
};

constexpr MessageEntry kMessages[] = {
    {0, 0, nullptr},
    {1, ENOSYS, nullptr},
    {2, ENOENT, nullptr},
    {3, ENOENT, nullptr},
    {4, EMFILE, nullptr},
    {5, EACCES, nullptr},
    {6, EBADF, nullptr},
    {8, ENOMEM, nullptr},
    {12, 0, "Invalid access mode"},
    {14, ENOMEM, nullptr},
    {15, ENODEV, nullptr},
    {17, EXDEV, nullptr},
    {18, 0, "No more files were found"},
    {19, EROFS, nullptr},
    {21, 0, "Device not ready"},
    {25, ESPIPE, nullptr},
    {29, EIO, nullptr},
    {30, EIO, nullptr},
    {31, EIO, nullptr},
    {32, 0, "File is in use by another process"},
    {33, 0, "A region of the file is locked"},
    {38, 0, "Reached the end of the file"},
    {39, ENOSPC, nullptr},
    {50, ENOTSUP, nullptr},
    {80, EEXIST, nullptr},
    {87, EINVAL, nullptr},
    {109, EPIPE, nullptr},
    {112, ENOSPC, nullptr},
    {122, 0, "Buffer too small for the data"},
    {123, 0, "Invalid syntax of a file or directory name"},
    {131, 0, "Seek to a position before the start of the file"},
    {145, ENOTEMPTY, nullptr},
    {170, EBUSY, nullptr},
    {183, EEXIST, nullptr},
    {206, ENAMETOOLONG, nullptr},
    {223, EFBIG, nullptr},
    {267, ENOTDIR, nullptr},
    {317, 0, "No text exists for this message number"},
    {1004, 0, "Invalid flags"},
    {1113, 0, "No mapping exists for a character in the target code page"},
    {1921, ELOOP, nullptr},
    {4390, 0, "Not a reparse point"},
    {15100, 0, "No text exists in the requested language"},
};

// strerror in the C locale, so the texts stay English whatever locale the process selected.
std::string ErrnoText(int value) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    if (cLocale != static_cast<locale_t>(0)) return strerror_l(value, cLocale);
    return std::strerror(value);
}

// The code's text ending in "\r\n" as the Windows texts do; false when there is none.
bool LookUp(DWORD code, std::string& text) {
    for (const MessageEntry& entry : kMessages) {
        if (entry.code != code) continue;
        text = entry.text != nullptr ? entry.text : ErrnoText(entry.errnoValue);
        text += "\r\n";
        return true;
    }
    return false;
}

bool IsSupportedLanguage(DWORD languageId) {
    // Neutral, user and system defaults, English and English (United States).
    return languageId == 0 || languageId == 0x0400 || languageId == 0x0800 ||
           languageId == 0x0009 || languageId == 0x0409;
}

// The text for a system-table request, or false with the last error set.
bool SystemText(DWORD flags, DWORD messageId, DWORD languageId, std::string& text) {
    constexpr DWORD kKnownFlags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                                  FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE |
                                  FORMAT_MESSAGE_FROM_SYSTEM | 0xFF;  // low byte: line width
    if ((flags & ~kKnownFlags) != 0) {
        SetLastError(kErrorInvalidFlags);
        return false;
    }
    // Only the system table exists: a module holds no texts, and strings are not formatted.
    if ((flags & FORMAT_MESSAGE_FROM_STRING) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0) {
        SetLastError((flags & FORMAT_MESSAGE_FROM_HMODULE) != 0 ? kErrorMessageNotFound
                                                                : ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!IsSupportedLanguage(languageId)) {
        SetLastError(kErrorLanguageNotFound);
        return false;
    }
    if (!LookUp(messageId, text)) {
        SetLastError(kErrorMessageNotFound);
        return false;
    }
    return true;
}

// Stores count units and a terminating zero: into a new block whose address goes to *buffer
// (freed with LocalFree), or into the caller's buffer of `size` units.
template <typename Unit>
DWORD Deliver(DWORD flags, const Unit* units, size_t count, Unit* buffer, DWORD size) {
    Unit* target = buffer;
    if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
        if (buffer == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        target = static_cast<Unit*>(std::malloc((count + 1) * sizeof(Unit)));
        if (target == nullptr) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        *reinterpret_cast<Unit**>(buffer) = target;
    } else if (buffer == nullptr || size < count + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(target, units, count * sizeof(Unit));
    target[count] = 0;
    return static_cast<DWORD>(count);
}

}  // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID /*source*/, DWORD messageId, DWORD languageId,
                     LPWSTR buffer, DWORD size, va_list* /*arguments*/) {
    std::string text;
    if (!SystemText(flags, messageId, languageId, text)) return 0;
    // The texts are ASCII, one code unit per byte.
    std::u16string wide(text.begin(), text.end());
    return Deliver<WCHAR>(flags, wide.data(), wide.size(), buffer, size);
}

DWORD FormatMessageA(DWORD flags, LPCVOID /*source*/, DWORD messageId, DWORD languageId,
                     LPSTR buffer, DWORD size, va_list* /*arguments*/) {
    std::string text;
    if (!SystemText(flags, messageId, languageId, text)) return 0;
    return Deliver<CHAR>(flags, text.data(), text.size(), buffer, size);
}

HLOCAL LocalFree(HLOCAL memory) {
    std::free(memory);
    return nullptr;
}
