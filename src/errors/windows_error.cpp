#include "errors/windows_error.h"

#include "errors/raising_conversion.h"
#include "errors/windows_error_text.h"
#include "text/fixed_text.h"
#include "text/format_text.h"

namespace Windows {

Error::Error(uint32_t code, HMODULE messageModule) : code(code), messageModule(messageModule) {}

Error::Error(const Error& other)
    : DebuggableException(other), code(other.code), messageModule(other.messageModule) {}

ConstByteRange Error::ComposedMessage() const {
    // The cache keeps a terminating zero after the text, so it is never empty once filled.
    if (messageCache.IsEmpty()) {
        const FixedText<8> hex = HexText(code, 1);
        const ByteString text = SystemErrorText(code, messageModule);
        ByteString message =
            FormatText(CStringRange("Windows Error 0x{err}: {msg}"), {hex.Range(), text.Range()});
        message.Append(static_cast<uint8_t>(0));
        // Assigned last, so if composing throws the cache stays empty and the next call tries
        // again.
        messageCache = static_cast<ByteString&&>(message);
    }
    return {messageCache.Begin(), messageCache.End() - 1};
}

ConstByteRange Error::Message() const noexcept {
    try {
        return ComposedMessage();
    } catch (...) {
        return DebuggableException::Message();
    }
}

const char* Error::what() const noexcept {
    try {
        if (whatCache.IsEmpty()) {
            ByteString ansi = Utf8ToAnsi(ComposedMessage());
            // The bytes are handed out as a C string, so they need their own terminating zero.
            ansi.Append(static_cast<uint8_t>(0));
            whatCache = static_cast<ByteString&&>(ansi);
        }
        return reinterpret_cast<const char*>(whatCache.Begin());
    } catch (...) {
        return DebuggableException::what();
    }
}

}  // namespace Windows

void RaiseWindowsError(uint32_t code, HMODULE messageModule) {
    throw Windows::Error(code, messageModule);
}

// Returns normally when the last error is 0, so callers must not assume that it throws.
void RaiseLastWindowsError(HMODULE messageModule) {
    RaiseWindowsError(GetLastError(), messageModule);
}
