#include "errors/raising_conversion.h"

#include <utility>

#include "errors/windows_error.h"
#include "text/edge_conversion.h"

namespace {

template <typename Text>
Text Raised(Converted<Text> converted) {
    if (converted.error != 0) RaiseWindowsError(converted.error, nullptr);
    return std::move(converted.text);
}

}  // namespace

WideString AnsiToWide(ConstByteRange ansi) {
    return Raised(ConvertToWide(CP_ACP, ansi));
}
WideString Utf8ToWide(ConstByteRange utf8) {
    return Raised(ConvertToWide(CP_UTF8, utf8));
}
ByteString WideToAnsi(ConstWideRange wide) {
    return Raised(ConvertFromWide(CP_ACP, wide));
}
ByteString WideToUtf8(ConstWideRange wide) {
    return Raised(ConvertFromWide(CP_UTF8, wide));
}
ByteString AnsiToUtf8(ConstByteRange ansi) {
    return Raised(ConvertBetween(CP_ACP, CP_UTF8, ansi));
}
ByteString Utf8ToAnsi(ConstByteRange utf8) {
    return Raised(ConvertBetween(CP_UTF8, CP_ACP, utf8));
}

std::string Utf8ToAnsiStd(ConstByteRange utf8) {
    const ByteString ansi = Utf8ToAnsi(utf8);
    return std::string(reinterpret_cast<const char*>(ansi.Begin()), ansi.Length());
}
