/*
 * Checks the wording a caught failure is turned into, by throwing exceptions directly instead of
 * driving the program into each fault. The first test runs a table of throwing callables, catches
 * what they raise as std::exception and compares the whole line FailureLine builds from it. The
 * second takes codes whose wording comes from the system, so it checks the shape of the text and
 * not its words. Both pass an archive beside the failure, and the table shows that its name stays
 * out of lines about another path.
 */
#include "app/failure_words.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

#include "archive/record_writer.h"
#include "errors/exception_pl.h"
#include "errors/windows_error.h"
#include "fs/file_errors.h"
#include "fs/file_location.h"
#include "fs/file_loop.h"
#include "streams/zlib_filter.h"

namespace {

// Copies by length, so the result doesn't depend on a terminating zero and stays valid after a
// temporary argument is gone.
std::string Text(const ByteString& text) {
    return std::string(reinterpret_cast<const char*>(text.Begin()), text.Length());
}

// The failures the end-to-end tests cannot bring about: codes of Windows alone, and failures of
// the program's own classes. Nothing stands at the path, so no look at the disk changes the words.
TEST(FailureWords, CodesAndClassesTheRunsRarelyMeet) {
    // The lambdas below capture this by reference, so it has to live until the loop has run them.
    const FileLocation nowhere(ByteString("nowhere-at-all.qz"));
    const ByteString none;
    const struct {
        const char* what;
        // Each callable throws its own concrete type; storing a base-class object in the table
        // instead would slice off the type the wording depends on.
        std::function<void()> raise;
        // The complete expected line, without a line end: "own words" throws text ending in a
        // newline and expects it gone.
        const char* line;
    } cases[] = {
        {"lock", [&] { throw FileLockError(nowhere, ERROR_LOCK_VIOLATION); },
         "nowhere-at-all.qz: locked by another program"},
        {"sharing", [&] { throw FileIOError(nowhere, ERROR_SHARING_VIOLATION); },
         "nowhere-at-all.qz: in use by another program"},
        {"write-protected", [&] { throw FilePermissionError(nowhere, ERROR_WRITE_PROTECT); },
         "nowhere-at-all.qz: read-only: the disk is write-protected"},
        {"disk full", [&] { throw DiskFullError(nowhere, ERROR_DISK_FULL); },
         "nowhere-at-all.qz: disk full"},
        {"long path", [&] { throw FileIOError(nowhere, ERROR_FILENAME_EXCED_RANGE); },
         "nowhere-at-all.qz: a path longer than the system can hold"},
        {"short write", [&] { throw FileIOError(nowhere, 0); },
         "nowhere-at-all.qz: a write was cut short; the disk may be full"},
        {"missing", [&] { throw FileNotFoundError(nowhere, ERROR_FILE_NOT_FOUND); },
         "nowhere-at-all.qz: no such file or folder"},
        {"console", [&] { throw FileIOError(ERROR_DISK_FULL); }, "standard output: disk full"},
        {"long name", [&] { throw ArchiveWriterError(CStringRange("a/b")); },
         "a/b: a name longer than a record can hold (254 bytes)"},
        {"empty name", [&] { throw ArchiveWriterError(); },
         "an empty name, which a record cannot hold"},
        {"memory", [&] { throw std::bad_alloc(); }, "out of memory"},
        {"zlib start", [&] { throw ZlibInitError(); }, "out of memory"},
        {"compressing", [&] { throw ZlibError(); }, "compression failed"},
        {"own words", [&] { throw ExceptionPL("refusing to read an archive\n"); },
         "refusing to read an archive"},
        {"no text", [&] { throw FileLoopUninitialized(); }, "an unexpected failure"},
    };
    const ArchiveStart archive(ByteString("a.qz"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.raise();
            // Reached only if the callable returns; it records a failure without throwing, so the
            // remaining cases still run.
            ADD_FAILURE() << "nothing raised";
        } catch (const std::exception& failure) {
            // The failure arrives as a plain std::exception reference, so telling a full disk from
            // a lock has to work from the object's dynamic type and contents.
            EXPECT_EQ(Text(FailureLine(failure, archive)), c.line);
        }
    }
}

// A code without words of its own gives the system's text, never the code.
TEST(FailureWords, OtherCodesGiveTheSystemsText) {
    const FileLocation nowhere(ByteString("nowhere-at-all.qz"));
    // The Windows error macros are long constants; the braces give both the type uint32_t, so the
    // list has a single element type.
    for (const uint32_t code : {uint32_t{ERROR_GEN_FAILURE}, uint32_t{ERROR_INVALID_HANDLE}}) {
        SCOPED_TRACE(code);
        // Both temporaries live to the end of this full expression, and Text copies the result
        // before they go.
        const std::string line =
            Text(FailureLine(FileIOError(nowhere, code), ArchiveStart(ByteString("a.qz"))));
        // With position 0, rfind can match only at the start, making this a prefix test.
        EXPECT_EQ(line.rfind("nowhere-at-all.qz: ", 0), 0u) << line;
        // Longer than the bare prefix means some reason follows the path.
        EXPECT_GT(line.size(), std::string("nowhere-at-all.qz: ").size()) << line;
        EXPECT_EQ(line.find("Windows Error"), std::string::npos) << line;
        EXPECT_EQ(line.find("class "), std::string::npos) << line;
        EXPECT_EQ(line.find("0x"), std::string::npos) << line;
    }
    // FailureReason is given no path or archive, so only the reason itself is expected, again
    // without the class's label.
    const std::string reason =
        Text(FailureReason(Windows::Error(ERROR_NOT_ENOUGH_MEMORY, nullptr)));
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(reason.find("Windows Error"), std::string::npos) << reason;
}

}  // namespace
