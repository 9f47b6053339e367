/*
 * Checks how file failures become exceptions: which type an error code raises in each of five
 * kinds of operation, how the message is put together, and what survives copying. The mapping test
 * drives the raising routines and LetsPass from one table of codes, so the two have to agree. The
 * message tests compare the UTF-8 text of Message() in full, then expect what() to give the same
 * text converted to the ANSI code page.
 */
#include "fs/file_errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/raising_conversion.h"
#include "errors/windows_error_text.h"
#include "fs/file_location.h"
#include "support/bytes.h"

namespace {

FileLocation Location(const std::string& text) {
    return FileLocation(Bytes(text));
}

// The wording depends on the system's language, so expected messages are built from it instead of
// spelling it out.
std::string SystemText(uint32_t code) {
    return Str(SystemErrorText(code, nullptr));
}

TEST(FileErrors, MappingTables) {
    using Routine = void (*)(const FileLocation&, uint32_t);
    // routines, tables, names and the expected array below are parallel: index t means the same
    // operation in all four, so a new operation needs an entry in each, a column in Row and a
    // higher loop bound.
    const Routine routines[] = {RaisePathError, RaiseHandleError, RaiseFlushError, RaiseReadError,
                                RaiseWriteError};
    const ErrorTable tables[] = {ErrorTable::Path, ErrorTable::Handle, ErrorTable::Flush,
                                 ErrorTable::Read, ErrorTable::Write};
    const char* names[] = {"path", "handle", "flush", "read", "write"};
    const std::string R = "return", IO = "FileIOError", Eof = "EndOfFileError",
                      NotFound = "FileNotFoundError", NoDir = "DirectoryNotFoundError",
                      Perm = "FilePermissionError", Found = "FileFoundError",
                      Seek = "FileSeekError", Lock = "FileLockError", Full = "DiskFullError";
    // Every code each group lists, so that a code dropped from or moved between groups shows.
    struct Row {
        std::string path, handle, flush, read, write;
        std::vector<uint32_t> codes;
    };
    // Columns are path, handle, flush, read, write. Code 38, for example, passes the path table
    // ("return"), is a plain FileIOError for handle and flush, and an EndOfFileError for read and
    // write. Codes with the same five results share a row.
    const Row rows[] = {
        {R, R, R, R, R, {0}},
        {R, IO, IO, Eof, Eof, {38}},
        {NotFound, NotFound, NotFound, IO, IO, {2, 6, 18, 107}},
        {NoDir, NoDir, NoDir, IO, IO, {3,   15,  17,  34,  52,  53,  55,  67,  70,  85,
                                       111, 123, 124, 125, 144, 154, 161, 206, 208, 267}},
        {Perm, Perm, Perm, Perm, IO, {5, 12, 19, 29, 54, 58, 64, 65, 71, 82, 86, 170, 999}},
        {Perm, Perm, Found, Perm, IO, {80, 183}},
        {IO, IO, IO, Perm, Perm, {32}},
        {Seek, IO, IO, Seek, Seek, {24, 25, 27, 30, 131, 132}},
        {Lock, Lock, Lock, Lock, Perm, {33, 108, 167}},
        {Full, Full, Full, IO, Full, {39, 112}},
        // Codes of no group, also neighbours of listed ones.
        {IO, IO, IO, IO, IO, {1, 4, 31, 37, 87, 122, 997, 1000, 0xFFFFFFFF}},
    };
    const FileLocation where = Location("C:\\data\\x.txt");
    for (const Row& row : rows) {
        const std::string expected[] = {row.path, row.handle, row.flush, row.read, row.write};
        for (const uint32_t code : row.codes) {
            for (int t = 0; t < 5; ++t) {
                std::string result = "return";
                try {
                    // A code the table lets pass is the caller's to check; raised, it is a plain
                    // FileIOError.
                    if (LetsPass(tables[t], code)) {
                        EXPECT_EQ(expected[t], R) << "code " << code << ", " << names[t];
                        // The inner catch keeps this exception from the outer one, so result stays
                        // "return" and matches the table, while the type and code are still
                        // checked.
                        try {
                            routines[t](where, code);
                        } catch (const FileIOError& e) {
                            EXPECT_EQ(typeid(e), typeid(FileIOError));
                            EXPECT_EQ(e.Code(), code);
                        }
                    } else {
                        routines[t](where, code);
                    }
                } catch (const FileIOError& e) {
                    result = std::string(TypeName(typeid(e))).substr(6);  // after "class "
                    EXPECT_EQ(e.Code(), code);
                    EXPECT_EQ(Str(e.LocationText()), "C:\\data\\x.txt");
                }
                EXPECT_EQ(result, expected[t]) << "code " << code << ", " << names[t] << " table";
            }
        }
    }
}

TEST(FileErrors, MessageComposition) {
    // A message has up to three parts: the type's name, the location if there is one, and the
    // system text if the code is not 0. These objects cover the combinations, so code 0 stands for
    // "no system error".
    const FileIOError plain(0);
    const FileItemError item(Location("C:\\x"), 0);
    const FileNotFoundError notFound(Location("C:\\data\\x.txt"), 2);
    const DirectoryNotFoundError noDir(Location("C:\\a\\b"), 3);
    const FileIOError codeOnly(997);
    const EmptyFileLocationError empty(0);
    const RootHasNoParent root(Location("C:"), 0);
    const FileIOError braces(Location("C:\\{p}\\{_lf}"), 0);  // a path is never a template
    const FileIOError accented(Location("C:\\d\xC3\xA4t\xC3\xA4"), 0);
    // The forward slash has to come out unchanged on either platform; the backslash is the one
    // that is mapped.
    const FileIOError mixed(Location("C:/a\\b"), 0);
    // A name must not move the cursor or end the line of the message.
    const FileIOError controls(Location("C:\\a\x1b[2J\nb\xC2\x9B\x7F"), 0);
    struct Case {
        // A reference, because a copy into a FileIOError would cut the derived object down and the
        // message would name the base type. The objects above outlive the table.
        const FileIOError& error;
        std::string expected;
    };
    // A location's backslashes show as the platform writes its separator; Windows shows the
    // text as given.
    const std::string s = kMessagePathsUseSlash ? "/" : "\\";
    const Case cases[] = {
        {plain, "File error \"class FileIOError\""},
        {item, "File error \"class FileItemError\" on \"C:" + s + "x\""},
        {notFound, "File error \"class FileNotFoundError\" on \"C:" + s + "data" + s +
                       "x.txt\" : \"Windows Error 0x2%: " + SystemText(2) + "\""},
        {noDir, "File error \"class DirectoryNotFoundError\" on \"C:" + s + "a" + s +
                    "b\" : \"Windows Error 0x3%: " + SystemText(3) + "\""},
        {codeOnly,
         "File error \"class FileIOError\" : \"Windows Error 0x3e5%: " + SystemText(997) + "\""},
        {empty, "File error \"class EmptyFileLocationError\""},
        {root, "File error \"class RootHasNoParent\" on \"C:\""},
        {braces, "File error \"class FileIOError\" on \"C:" + s + "{p}" + s + "{_lf}\""},
        {accented, "File error \"class FileIOError\" on \"C:" + s + "d\xC3\xA4t\xC3\xA4\""},
        {mixed, "File error \"class FileIOError\" on \"C:/a" + s + "b\""},
        {controls,
         "File error \"class FileIOError\" on \"C:" + s + "a\\x1b[2J\\x0ab\\xc2\\x9b\\x7f\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Str(c.error.Message()), c.expected);
        EXPECT_EQ(std::string(c.error.what()), Utf8ToAnsiStd(Bytes(c.expected)));
    }
}

TEST(FileErrors, CopiesComposeTheSameText) {
    const FileNotFoundError original(Location("C:\\data\\x.txt"), 2);
    const std::string text = original.what();
    const FileNotFoundError copy(original);
    EXPECT_EQ(std::string(copy.what()), text);
    // Different pointers: each object owns the text it returns.
    EXPECT_NE(copy.what(), original.what());
    try {
        throw copy;
    } catch (const FileIOError& caught) {
        EXPECT_EQ(std::string(caught.what()), text);
        FileIOError assigned(0);
        // Assigning through the base type still has to carry over the code and the location,
        // replacing the 0 and the missing location.
        assigned = caught;
        EXPECT_EQ(assigned.Code(), 2u);
        EXPECT_EQ(Str(assigned.LocationText()), "C:\\data\\x.txt");
    }
}

}  // namespace
