// Windows::Error: an exception carrying a Win32 error code; its text is the system's text for
// the code ("Windows Error 0x5: Access is denied.").
#pragma once

#include <cstdint>

#include "base/debuggable_exception.h"
#include "platform/win32.h"
#include "text/byte_string.h"

namespace Windows {

class Error : public DebuggableException {
public:
    // module: searched for the text besides the system table; may be null.
    Error(uint32_t code, HMODULE messageModule);
    // Copies code and module; the caches start empty.
    Error(const Error& other);

    uint32_t Code() const { return code; }

    // "Windows Error 0x{err}: {msg}" in the ANSI code page; the type name if that fails.
    const char* what() const noexcept override;
    // The same text in UTF-8.
    ConstByteRange Message() const noexcept override;

private:
    // The UTF-8 message, composed on first use; throws when composing fails.
    ConstByteRange ComposedMessage() const;

    uint32_t code;
    HMODULE messageModule;
    mutable ByteString messageCache;
    mutable ByteString whatCache;
};

}  // namespace Windows

// Throws Windows::Error(code, module), also for code 0: a caller that tolerates 0 checks first.
[[noreturn]] void RaiseWindowsError(uint32_t code, HMODULE messageModule);
// RaiseWindowsError with GetLastError(); call right after a Win32 call reported failure.
[[noreturn]] void RaiseLastWindowsError(HMODULE messageModule);
