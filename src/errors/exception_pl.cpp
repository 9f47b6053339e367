#include "errors/exception_pl.h"

#include "errors/raising_conversion.h"

ExceptionPL::ExceptionPL(const char* text) : message(AnsiToUtf8(CStringRange(text))) {}

ExceptionPL::ExceptionPL(const ByteString& utf8Text) : message(utf8Text) {}

ExceptionPL::ExceptionPL(const ExceptionPL& other)
    : DebuggableException(other), message(other.message) {}

ConstByteRange ExceptionPL::Message() const noexcept {
    if (!message.IsEmpty()) return message.Range();
    return DebuggableException::Message();
}

const char* ExceptionPL::what() const noexcept {
    try {
        // Replaces the previous string, which invalidates a pointer returned earlier.
        whatCache = Utf8ToAnsiStd(Message());
        return whatCache.c_str();
    } catch (...) {
        return DebuggableException::what();
    }
}
