/*
 * Checks what the exception types report as text and that the raising functions throw. A type
 * without a message reports its own name, and the expected names are fixed strings starting with
 * "class ", so they do not depend on how a compiler spells type names. The last test sets the
 * thread's last-error value just before the calls that read it.
 */
#include <gtest/gtest.h>

#include <string>

#include "errors/exception_pl.h"
#include "errors/windows_error.h"
#include "support/bytes.h"

namespace {

QZ_DECLARE_EXCEPTION(SampleFailure, DebuggableException);

TEST(Exceptions, TypeNamesAreTheSameOnEveryCompiler) {
    EXPECT_STREQ(SampleFailure().what(), "class (anonymous namespace)::SampleFailure");
    EXPECT_STREQ(DebuggableException().what(), "class DebuggableException");
    const Windows::Error error(5, nullptr);
    EXPECT_EQ(std::string(TypeName(typeid(error))), "class Windows::Error");
    EXPECT_EQ(Str(DebuggableException().Message()), "class DebuggableException");
}

TEST(Exceptions, ExceptionPLTexts) {
    EXPECT_STREQ(ExceptionPL(nullptr).what(), "class ExceptionPL");
    EXPECT_STREQ(ExceptionPL("").what(), "class ExceptionPL");
    EXPECT_STREQ(ExceptionPL("Incorrect number of arguments.\n").what(),
                 "Incorrect number of arguments.\n");
    // The bytes have to suit the active code page: two per accented letter where it is UTF-8, one
    // otherwise.
    const std::string ansi = GetACP() == CP_UTF8 ? "gr\xC3\xBC\xC3\x9F" : "gr\xFC\xDF";
    EXPECT_EQ(std::string(ExceptionPL(ansi.c_str()).what()), ansi);
    // what() runs before the copy, so a text built on first use would already exist when the
    // object is copied.
    const ExceptionPL original("message");
    original.what();
    const ExceptionPL copy(original);
    EXPECT_STREQ(copy.what(), "message");
    EXPECT_STREQ(CopiedStdException(std::runtime_error("std text")).what(), "std text");
}

TEST(Exceptions, RaiseWindowsError) {
    // Code 0 too: the raisers never return.
    EXPECT_THROW(RaiseWindowsError(0, nullptr), Windows::Error);
    try {
        RaiseWindowsError(5, nullptr);
        FAIL() << "no exception";
    } catch (const Windows::Error& e) {
        EXPECT_EQ(e.Code(), 5u);
    }
    SetLastError(0);
    EXPECT_THROW(RaiseLastWindowsError(nullptr), Windows::Error);
    SetLastError(2);
    EXPECT_THROW(RaiseLastWindowsError(nullptr), Windows::Error);
}

}  // namespace
