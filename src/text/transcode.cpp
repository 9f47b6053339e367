#include "text/transcode.h"

#include <climits>

#include "text/character_set_result.h"

namespace {

constexpr char kU8ToU16[] = "TranscodeU8ToU16";
constexpr char kU16ToU8[] = "TranscodeU16ToU8";

// The Win32 calls take an int length; a longer text cannot be converted in one call.
int CallLength(size_t length, const char* operation) {
    if (length > static_cast<size_t>(INT_MAX)) {
        throw WindowsCharacterSetResult(ERROR_INVALID_PARAMETER, operation);
    }
    return static_cast<int>(length);
}

}  // namespace

WideString TranscodeU8ToU16(ConstByteRange utf8, DWORD flags) {
    WideString result;
    // Win32 treats a source length of 0 as an error, so empty text never reaches it.
    if (utf8.IsEmpty()) return result;
    const auto* source = reinterpret_cast<LPCSTR>(utf8.begin);
    const int length = CallLength(utf8.Length(), kU8ToU16);
    const int needed = MultiByteToWideChar(CP_UTF8, flags, source, length, nullptr, 0);
    if (needed == 0) throw WindowsCharacterSetResult(GetLastError(), kU8ToU16);
    // Reserves room but keeps the length 0 until SetEnd: the bytes C3 A9 give needed 1, then a
    // length of 1.
    result.Allocate(0, static_cast<uint32_t>(needed));
    const int written = MultiByteToWideChar(CP_UTF8, flags, source, length, result.Begin(), needed);
    if (written == 0) throw WindowsCharacterSetResult(GetLastError(), kU8ToU16);
    result.SetEnd(result.Begin() + written);
    return result;
}

ByteString TranscodeU16ToU8(ConstWideRange utf16, DWORD flags) {
    ByteString result;
    if (utf16.IsEmpty()) return result;
    const int length = CallLength(utf16.Length(), kU16ToU8);
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    const int needed =
        WideCharToMultiByte(CP_UTF8, flags, utf16.begin, length, nullptr, 0, nullptr, nullptr);
    if (needed == 0) throw WindowsCharacterSetResult(GetLastError(), kU16ToU8);
    result.Allocate(0, static_cast<uint32_t>(needed));
    const int written =
        WideCharToMultiByte(CP_UTF8, flags, utf16.begin, length,
                            reinterpret_cast<LPSTR>(result.Begin()), needed, nullptr, nullptr);
    if (written == 0) throw WindowsCharacterSetResult(GetLastError(), kU16ToU8);
    result.SetEnd(result.Begin() + written);
    return result;
}
