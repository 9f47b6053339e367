#include "errors/windows_error.h"

namespace Windows {

Error::Error(uint32_t code, HMODULE messageModule) : code(code), messageModule(messageModule) {}

Error::Error(const Error& other)
    : DebuggableException(other), code(other.code), messageModule(other.messageModule) {}

// Until the system texts are wired in, the error reports its type name.
ConstByteRange Error::Message() const noexcept { return DebuggableException::Message(); }

const char* Error::what() const noexcept { return DebuggableException::what(); }

}  // namespace Windows

void RaiseWindowsError(uint32_t code, HMODULE messageModule) {
    if (code != 0) throw Windows::Error(code, messageModule);
}

void RaiseLastWindowsError(HMODULE messageModule) { RaiseWindowsError(GetLastError(), messageModule); }
