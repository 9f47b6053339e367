// Code-page conversions. The ANSI code page is UTF-8 here, so CP_ACP converts as CP_UTF8.
// Invalid input becomes U+FFFD when tolerant and fails with 1113 when strict, as on Windows;
// except that a CP_ACP text that is not valid UTF-8 at all is, when tolerant, read whole as
// Windows-1252. ANSI text from outside (names stored without the UTF-8 mark by Windows
// programs) is then named as a Western Windows system names it instead of collapsing into
// U+FFFD, while UTF-8 text, which such bytes practically never form by chance, stays as it is.
// File names on disk are read the same way, one name at a time.
#include <cstddef>
#include <string>

#include "platform/posix/paths.h"
#include "platform/utf8.h"
#include "platform/win32.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr DWORD kErrorInvalidFlags = 1004;

bool IsSupportedCodePage(UINT codePage) {
    return codePage == CP_ACP || codePage == CP_UTF8;
}

// The UTF-8 sequence at text[i]: its length, its code point in code when valid. An invalid one
// is as long as its longest valid beginning, at least 1.
size_t DecodeUtf8(const unsigned char* text, size_t length, size_t i, char32_t& code, bool& valid) {
    const Utf8Sequence sequence = ::DecodeUtf8(text + i, text + length);
    valid = sequence.valid;
    if (valid) code = sequence.codePoint;
    return sequence.length;
}

bool IsValidUtf8(const unsigned char* text, size_t length) {
    for (size_t i = 0; i < length;) {
        if (text[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t code = 0;
        bool valid = true;
        i += DecodeUtf8(text, length, i, code, valid);
        if (!valid) return false;
    }
    return true;
}

// Windows-1252 from 0x80 to 0x9F; the five bytes it leaves undefined map to the C1 controls, as
// Windows maps them. From 0xA0 up it is Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

WCHAR FromWindows1252(unsigned char byte) {
    return static_cast<WCHAR>(byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte);
}

// Writes one unit into the output if there is room; counts it either way.
struct Output {
    WCHAR* wide = nullptr;
    char* bytes = nullptr;
    size_t capacity = 0;
    size_t count = 0;
    bool overflow = false;

    void PutWide(WCHAR unit) {
        if (wide != nullptr) {
            if (count < capacity) {
                wide[count] = unit;
            } else {
                overflow = true;
            }
        }
        ++count;
    }
    // A run of ASCII bytes, one unit each: the common case of paths, taken without decoding.
    void PutAsciiRun(const unsigned char* run, size_t length) {
        if (wide != nullptr) {
            const size_t room = count < capacity ? capacity - count : 0;
            const size_t stored = length < room ? length : room;
            for (size_t k = 0; k < stored; ++k) wide[count + k] = run[k];
            if (stored < length) overflow = true;
        }
        count += length;
    }
    void PutByte(unsigned char byte) {
        if (bytes != nullptr) {
            if (count < capacity) {
                bytes[count] = static_cast<char>(byte);
            } else {
                overflow = true;
            }
        }
        ++count;
    }
};

int Finish(const Output& out) {
    if (out.overflow) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (out.count > 0x7FFFFFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return static_cast<int>(out.count);
}

}  // namespace

UINT GetACP() {
    return CP_UTF8;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                        LPWSTR wide, int wideLength) {
    if (!IsSupportedCodePage(codePage) || multiByte == nullptr || multiByteLength == 0 ||
        multiByteLength < -1 || wideLength < 0 || (wide == nullptr && wideLength != 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS)) != 0) {
        SetLastError(kErrorInvalidFlags);
        return 0;
    }
    const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
    const auto* text = reinterpret_cast<const unsigned char*>(multiByte);
    size_t length = 0;
    if (multiByteLength == -1) {
        while (text[length] != 0) ++length;
        ++length;  // the terminator is converted too
    } else {
        length = static_cast<size_t>(multiByteLength);
    }
    Output out;
    out.wide = wideLength == 0 ? nullptr : wide;
    out.capacity = static_cast<size_t>(wideLength);
    if (codePage == CP_ACP && !strict && !IsValidUtf8(text, length)) {
        for (size_t i = 0; i < length; ++i) out.PutWide(FromWindows1252(text[i]));
        return Finish(out);
    }
    for (size_t i = 0; i < length;) {
        if (text[i] < 0x80) {
            size_t end = i + 1;
            while (end < length && text[end] < 0x80) ++end;
            out.PutAsciiRun(text + i, end - i);
            i = end;
            continue;
        }
        char32_t code = 0;
        bool valid = true;
        i += DecodeUtf8(text, length, i, code, valid);
        if (!valid) {
            if (strict) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            code = kReplacement;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out.PutWide(static_cast<WCHAR>(0xD800 + (code >> 10)));
            out.PutWide(static_cast<WCHAR>(0xDC00 + (code & 0x3FF)));
        } else {
            out.PutWide(static_cast<WCHAR>(code));
        }
    }
    return Finish(out);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte,
                        int multiByteLength, LPCSTR defaultChar, LPBOOL usedDefaultChar) {
    // UTF-8 takes neither a default character nor the used-default flag.
    if (!IsSupportedCodePage(codePage) || wide == nullptr || wideLength == 0 || wideLength < -1 ||
        multiByteLength < 0 || (multiByte == nullptr && multiByteLength != 0) ||
        defaultChar != nullptr || usedDefaultChar != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) != 0) {
        SetLastError(kErrorInvalidFlags);
        return 0;
    }
    const bool strict = (flags & WC_ERR_INVALID_CHARS) != 0;
    size_t length = 0;
    if (wideLength == -1) {
        while (wide[length] != 0) ++length;
        ++length;
    } else {
        length = static_cast<size_t>(wideLength);
    }
    Output out;
    out.bytes = multiByteLength == 0 ? nullptr : multiByte;
    out.capacity = static_cast<size_t>(multiByteLength);
    for (size_t i = 0; i < length; ++i) {
        char32_t code = wide[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            if (strict) {
                SetLastError(ERROR_NO_UNICODE_TRANSLATION);
                return 0;
            }
            code = kReplacement;
        }
        if (code < 0x80) {
            out.PutByte(static_cast<unsigned char>(code));
        } else if (code < 0x800) {
            out.PutByte(static_cast<unsigned char>(0xC0 | (code >> 6)));
            out.PutByte(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.PutByte(static_cast<unsigned char>(0xE0 | (code >> 12)));
            out.PutByte(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
            out.PutByte(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        } else {
            out.PutByte(static_cast<unsigned char>(0xF0 | (code >> 18)));
            out.PutByte(static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F)));
            out.PutByte(static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F)));
            out.PutByte(static_cast<unsigned char>(0x80 | (code & 0x3F)));
        }
    }
    return Finish(out);
}

namespace PosixFiles {

bool Windows1252Name(const std::string& name, std::string& bytes) {
    const auto* text = reinterpret_cast<const unsigned char*>(name.data());
    const size_t length = name.size();
    bytes.clear();
    bool beyondAscii = false;
    for (size_t i = 0; i < length;) {
        char32_t code = 0;
        bool valid = true;
        i += DecodeUtf8(text, length, i, code, valid);
        if (!valid) return false;
        int byte = code < 0x80 || (code >= 0xA0 && code <= 0xFF) ? static_cast<int>(code) : -1;
        for (int k = 0; k < 32 && byte < 0; ++k) {
            if (kWindows1252High[k] == code) byte = 0x80 + k;
        }
        if (byte < 0) return false;
        beyondAscii = beyondAscii || byte >= 0x80;
        bytes += static_cast<char>(byte);
    }
    return beyondAscii &&
           !IsValidUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace PosixFiles
