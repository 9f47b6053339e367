/*
 * The conversions rest on two helpers, ToWide and FromWide, which take the code page as a
 * parameter. Each helper calls its Win32 function twice with the same input: first without a
 * buffer to learn the size, then to write into storage of that size. Conversions between ANSI and
 * UTF-8 chain the two helpers.
 */
#include "text/edge_conversion.h"

#include <climits>

#include "errors/windows_error.h"

namespace {

int ToInt(size_t length) {
    // A text beyond INT_MAX units cannot be handed to the Win32 call in one piece.
    if (length > static_cast<size_t>(INT_MAX)) RaiseWindowsError(ERROR_INVALID_PARAMETER, nullptr);
    return static_cast<int>(length);
}

WideString ToWide(UINT codePage, ConstByteRange text) {
    WideString result;
    // The Win32 call treats a source length of 0 as an error, so empty text is answered before it.
    if (text.IsEmpty()) return result;
    const auto* source = reinterpret_cast<LPCSTR>(text.begin);
    const int length = ToInt(text.Length());
    // Flags of 0 leave out MB_ERR_INVALID_CHARS, so malformed input is replaced instead of failing
    // the call. The explicit length means that no terminator is needed in the source or counted in
    // n.
    const int n = MultiByteToWideChar(codePage, 0, source, length, nullptr, 0);
    if (n == 0) {
        RaiseLastWindowsError(nullptr);
        return result;
    }
    result.Allocate(static_cast<uint32_t>(n), static_cast<uint32_t>(n));
    const int written = MultiByteToWideChar(codePage, 0, source, length, result.Begin(), n);
    if (written == 0) {
        RaiseLastWindowsError(nullptr);
        return WideString();
    }
    result.SetEnd(result.Begin() + written);
    return result;
}

ByteString FromWide(UINT codePage, ConstWideRange text) {
    ByteString result;
    if (text.IsEmpty()) return result;
    const int length = ToInt(text.Length());
    // The last two arguments must be null for CP_UTF8. For the ANSI page, null selects the
    // system's default character for what the page cannot represent. The result counts bytes, not
    // characters: the single unit U+20AC gives n = 3 in UTF-8.
    const int n =
        WideCharToMultiByte(codePage, 0, text.begin, length, nullptr, 0, nullptr, nullptr);
    if (n == 0) {
        RaiseLastWindowsError(nullptr);
        return result;
    }
    result.Allocate(static_cast<uint32_t>(n), static_cast<uint32_t>(n));
    const int written =
        WideCharToMultiByte(codePage, 0, text.begin, length,
                            reinterpret_cast<LPSTR>(result.Begin()), n, nullptr, nullptr);
    if (written == 0) {
        RaiseLastWindowsError(nullptr);
        return ByteString();
    }
    // The end follows the count the second call reports, not the size asked for.
    result.SetEnd(result.Begin() + written);
    return result;
}

}  // namespace

WideString AnsiToWide(ConstByteRange ansi) {
    return ToWide(CP_ACP, ansi);
}
WideString Utf8ToWide(ConstByteRange utf8) {
    return ToWide(CP_UTF8, utf8);
}
ByteString WideToAnsi(ConstWideRange wide) {
    return FromWide(CP_ACP, wide);
}
ByteString WideToUtf8(ConstWideRange wide) {
    return FromWide(CP_UTF8, wide);
}

ByteString AnsiToUtf8(ConstByteRange ansi) {
    // Kept in a local because Range() is only a view, which must outlive the second conversion.
    const WideString wide = AnsiToWide(ansi);
    return WideToUtf8(wide.Range());
}

// Characters that the ANSI code page lacks are lost here, so converting back need not give the
// same text.
ByteString Utf8ToAnsi(ConstByteRange utf8) {
    const WideString wide = Utf8ToWide(utf8);
    return WideToAnsi(wide.Range());
}

std::string Utf8ToAnsiStd(ConstByteRange utf8) {
    const ByteString ansi = Utf8ToAnsi(utf8);
    // Passing the length keeps zero bytes inside the text, where a plain C string would stop.
    return std::string(reinterpret_cast<const char*>(ansi.Begin()), ansi.Length());
}
