// ExceptionPL: an exception carrying a console message, such as "Incorrect number of arguments.\n".
// The message is kept as UTF-8; what() gives it back in the ANSI code page.
#pragma once

#include <exception>
#include <string>

#include "base/debuggable_exception.h"
#include "text/byte_string.h"

class ExceptionPL : public DebuggableException {
public:
    // text: zero-terminated ANSI text; null means empty. Conversion failures propagate.
    explicit ExceptionPL(const char* text);
    // utf8Text: the message already in UTF-8, as names given on the command line are.
    explicit ExceptionPL(const ByteString& utf8Text);
    ExceptionPL(const ExceptionPL& other);

    // The message in the ANSI code page, or the type name when it is empty. Never throws.
    const char* what() const noexcept override;
    // The message as UTF-8, or the type name when it is empty.
    ConstByteRange Message() const noexcept override;

private:
    ByteString message;
    mutable std::string whatCache;
};

// An ExceptionPL made from the what() text of any std::exception.
class CopiedStdException : public ExceptionPL {
public:
    explicit CopiedStdException(const std::exception& source) : ExceptionPL(source.what()) {}
};
