// File-system faults the commands must report instead of losing or destroying data.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fs/file_errors.h"
#include "fs/file_loop.h"
#include "fs/file_operations.h"
#include "fs/open_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A device opened for writing is refused with 5 (access denied) before anything is cut.
TEST(FileFaults, DeviceOpenedForWritingIsRefused) {
    // The null device under its POSIX name where there is one, else under its Windows name.
    const FileLocation posixNull(CStringRange("/dev/null"));
    const FileLocation device = QueryAttributes(posixNull) != INVALID_FILE_ATTRIBUTES
                                    ? posixNull
                                    : FileLocation(CStringRange("NUL"));
    WindowsPlatform::FileWritingPath file;
    try {
        file.OpenForWriting(device);
        // FAIL() returns from the test and does not throw, so the handler below is not entered. An
        // exception of another type leaves the test and fails it too.
        FAIL() << "opened a device for writing";
    } catch (const FilePermissionError& e) {
        EXPECT_EQ(e.Code(), 5u);
    }
}

TEST(FileFaults, UnlistableDirectoryRaisesInsteadOfLookingEmpty) {
    TempDir dir;
    fs::create_directory(dir.Path() / "locked");
    // The directory has to hold something, otherwise an empty listing would be the right answer.
    WriteFileBytes(dir.Path() / "locked" / "kept", "data");
    fs::permissions(dir.Path() / "locked", fs::perms::none);
    std::error_code error;
    // The overload with an error code reports a refusal without throwing. Success means that the
    // permissions do not bind this user and the fault cannot be produced here.
    fs::directory_iterator probe(dir.Path() / "locked", error);
    if (!error) {
        GTEST_SKIP() << "this user lists a directory without read permission (a privileged "
                        "user, or a platform without that permission); the end-to-end fault "
                        "tests run the case as an unprivileged user";
    }
    const FileLocation locked = dir.Location("locked");
    try {
        FileLoop loop(locked);
        FAIL() << "listed an unreadable directory";
    } catch (const FilePermissionError& e) {
        EXPECT_EQ(e.Code(), 5u);
        // The message has to name the directory, so that a user can tell which one was not listed.
        EXPECT_NE(std::string(e.what()).find(dir.Join("locked")), std::string::npos) << e.what();
    }
}

TEST(FileFaults, SameFileHoweverSpelled) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", "one");
    WriteFileBytes(dir.Path() / "g", "one");
    // Needed for the spelling "d/../f": where the system walks a path component by component, "d"
    // must exist before ".." can leave it.
    fs::create_directory(dir.Path() / "d");
    std::error_code linkError;
    // A file system without hard links sets the error code, and only the "link" row is then
    // skipped.
    fs::create_hard_link(dir.Path() / "f", dir.Path() / "link", linkError);
    const struct {
        const char* second;
        bool same;
    } cases[] = {
        {"f", true},        {"./f", true}, {"d/../f", true},
        {"link", true},     {"g", false},  // equal bytes, another file
        {"missing", false}, {"d", false},
    };
    for (const auto& c : cases) {
        if (std::string(c.second) == "link" && linkError) continue;  // no hard links here
        EXPECT_EQ(IsSameFile(dir.Location("f"), dir.Location(c.second)), c.same) << c.second;
    }
    // Equal spelling is not enough: with no file behind the path there is nothing to be the same.
    EXPECT_FALSE(IsSameFile(dir.Location("missing"), dir.Location("missing")));
}

}  // namespace
