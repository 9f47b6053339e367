// DebuggableException: the root of every exception the system throws. A class that adds no data
// reports its type name ("class NoMoreData", "class Windows::Error") from what().
#pragma once

#include <exception>
#include <typeinfo>

#include "base/byte_range.h"

namespace WindowsPlatform {
// Mix-in point with no data and no operations.
class ExceptionDebuggingInfo {};
}  // namespace WindowsPlatform

// "class " followed by the qualified class name of the type, the same text with every compiler.
// The text lives until the process ends. Never throws.
const char* TypeName(const std::type_info& type) noexcept;

class DebuggableException : public std::exception, public WindowsPlatform::ExceptionDebuggingInfo {
public:
    DebuggableException() = default;
    DebuggableException(const DebuggableException&) = default;
    ~DebuggableException() override = default;

    // The type name of the dynamic class. Never throws.
    const char* what() const noexcept override;
    // The same characters as what(), as a byte range. Never throws.
    virtual ConstByteRange Message() const noexcept;
};

// Declares an exception class that adds nothing to its base and reports its type name.
#define QZ_DECLARE_EXCEPTION(Name, Base) \
    class Name : public Base {           \
    public:                              \
        using Base::Base;                \
    }
