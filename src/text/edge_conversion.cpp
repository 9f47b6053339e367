#include "text/edge_conversion.h"

#include <climits>

namespace {

// A text beyond INT_MAX units cannot be handed to the Win32 call in one piece.
bool FitsInt(size_t length) {
    return length <= static_cast<size_t>(INT_MAX);
}

}  // namespace

Converted<WideString> ConvertToWide(UINT codePage, ConstByteRange text) {
    Converted<WideString> result;
    if (text.IsEmpty()) return result;
    if (!FitsInt(text.Length())) return {WideString(), ERROR_INVALID_PARAMETER};
    const auto* source = reinterpret_cast<LPCSTR>(text.begin);
    const int length = static_cast<int>(text.Length());
    const int n = MultiByteToWideChar(codePage, 0, source, length, nullptr, 0);
    if (n == 0) return {WideString(), GetLastError()};
    result.text.Allocate(static_cast<uint32_t>(n), static_cast<uint32_t>(n));
    const int written = MultiByteToWideChar(codePage, 0, source, length, result.text.Begin(), n);
    if (written == 0) return {WideString(), GetLastError()};
    result.text.SetEnd(result.text.Begin() + written);
    return result;
}

Converted<ByteString> ConvertFromWide(UINT codePage, ConstWideRange text) {
    Converted<ByteString> result;
    if (text.IsEmpty()) return result;
    if (!FitsInt(text.Length())) return {ByteString(), ERROR_INVALID_PARAMETER};
    const int length = static_cast<int>(text.Length());
    const int n =
        WideCharToMultiByte(codePage, 0, text.begin, length, nullptr, 0, nullptr, nullptr);
    if (n == 0) return {ByteString(), GetLastError()};
    result.text.Allocate(static_cast<uint32_t>(n), static_cast<uint32_t>(n));
    const int written =
        WideCharToMultiByte(codePage, 0, text.begin, length,
                            reinterpret_cast<LPSTR>(result.text.Begin()), n, nullptr, nullptr);
    if (written == 0) return {ByteString(), GetLastError()};
    result.text.SetEnd(result.text.Begin() + written);
    return result;
}

Converted<ByteString> ConvertBetween(UINT from, UINT to, ConstByteRange text) {
    const Converted<WideString> wide = ConvertToWide(from, text);
    if (wide.error != 0) return {ByteString(), wide.error};
    return ConvertFromWide(to, wide.text.Range());
}
