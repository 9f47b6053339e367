// Listings on POSIX that Windows never produces: entries that cannot be examined, names that
// Windows cannot hold, and files that are no files (devices, pipes, sockets).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fs/file_errors.h"
#include "fs/file_loop.h"
#include "fs/open_file.h"
#include "platform/file_api_support.h"
#include "support/temp_dir.h"

namespace {

// A folder so deep that the full path of its one entry is longer than the system takes: the
// entry is listed and examined inside the folder, as Windows lists it; only a call that takes its
// path fails, with 206.
class DeepFolder {
public:
    explicit DeepFolder(const TempDir& dir) {
        path = dir.Join("");
        while (path.size() < 3900) path += "/" + std::string(200, 'd');
        std::filesystem::create_directories(path);
        folder = open(path.c_str(), O_RDONLY | O_DIRECTORY);
        const int file = openat(folder, name.c_str(), O_CREAT | O_WRONLY, 0644);
        EXPECT_GE(file, 0);
        EXPECT_EQ(write(file, "abc", 3), 3);
        close(file);
    }
    ~DeepFolder() {
        unlinkat(folder, name.c_str(), 0);  // too long a path for the temporary folder's removal
        close(folder);
    }

    std::string path;
    const std::string name = std::string(250, 'n');

private:
    int folder = -1;
};

TEST(PosixEnumeration, EntryPastThePathLimitIsListedButNotOpened) {
    TempDir dir;
    DeepFolder deep(dir);
    const FileLocation folder(ByteString(deep.path.c_str()));
    FileLoop loop(folder);
    ASSERT_FALSE(loop.IsDone());
    EXPECT_EQ(Str(loop.Current().FoundName()), deep.name);
    EXPECT_EQ(loop.Current().Size(), 3u);
    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFileW(WidePath(deep.path + "/" + deep.name).Begin(), &data),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
    EXPECT_EQ(CreateFileW(WidePath(deep.path + "/" + deep.name).Begin(), GENERIC_READ,
                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

// Run with the fail_examine shim, which refuses to examine the entry it names: the listing fails
// at that entry with its code and name instead of passing it over.
TEST(PosixEnumeration, EntryThatCannotBeExaminedFailsWithItsCodeAndName) {
    const char* const refused = std::getenv("QZ_TEST_FAIL_EXAMINE");
    if (refused == nullptr) GTEST_SKIP() << "needs the fail_examine shim";
    TempDir dir;
    WriteFileBytes(dir.Path() / refused, "x");
    WIN32_FIND_DATAW data;
    // Only that entry matches: the search cannot start, and says why instead of "not found".
    EXPECT_EQ(FindFirstFileW(WidePath(dir.Join(std::string(refused, 1) + "*")).Begin(), &data),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(FoundName(data), refused);

    // Met in the middle of a listing, it fails the next step the same way.
    const HANDLE search = FindFirstFileW(WidePath(dir.Join("*")).Begin(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FoundName(data), ".");
    EXPECT_TRUE(FindNextFileW(search, &data));
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(FoundName(data), refused);
    FindClose(search);

    // The loop over the folder names the entry, and is over afterwards.
    try {
        FileLoop loop(dir.Location(""));
        FAIL() << "listed a folder with an entry that cannot be examined";
    } catch (const FilePermissionError& e) {
        EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(Str(e.LocationText()), Str(dir.Location("").Text()) + "\\" + refused);
    }
}

// Asked to, the loop names such an entry and goes on past it to the rest of the folder.
TEST(PosixEnumeration, EntryThatCannotBeExaminedIsPassedWhenAsked) {
    const char* const refused = std::getenv("QZ_TEST_FAIL_EXAMINE");
    if (refused == nullptr) GTEST_SKIP() << "needs the fail_examine shim";
    TempDir dir;
    for (const char* name : {"a", refused, "b"}) WriteFileBytes(dir.Path() / name, "x");
    std::vector<std::string> listed;
    std::vector<std::string> failed;
    for (FileLoop loop(dir.Location(""), {}, true); loop.IsInitialized() && !loop.IsDone();
         loop.Next()) {
        if (const std::exception_ptr failure = loop.EntryFailure()) {
            failed.push_back(Str(loop.EntryFailureName()));
            try {
                std::rethrow_exception(failure);
            } catch (const FilePermissionError& e) {
                EXPECT_EQ(Str(e.LocationText()), Str(dir.Location("").Text()) + "\\" + refused);
            }
            continue;
        }
        listed.push_back(Str(loop.Current().FoundName()));
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(failed, std::vector<std::string>{refused});
}

// An entry deleted after the listing was read, before it is examined, is still given, as Windows
// gives it: with its name and whether it was a folder, so that the caller finds it gone.
TEST(PosixEnumeration, EntryThatVanishedIsGivenAsListed) {
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a file");
        TempDir dir;
        for (const char* name : {"a", "b"}) {
            if (folder) {
                std::filesystem::create_directory(dir.Path() / name);
            } else {
                WriteFileBytes(dir.Path() / name, "");
            }
        }
        WIN32_FIND_DATAW data;
        const HANDLE search = FindFirstFileW(WidePath(dir.Join("*")).Begin(), &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        std::string first;
        while (first.empty() && FindNextFileW(search, &data)) {
            if (FoundName(data) != "..") first = FoundName(data);
        }
        // The first read of the listing brought both names; the other one goes now.
        ASSERT_TRUE(first == "a" || first == "b") << first;
        const std::string other = first == "a" ? "b" : "a";
        std::filesystem::remove(dir.Path() / other);
        ASSERT_TRUE(FindNextFileW(search, &data));
        EXPECT_EQ(FoundName(data), other);
        EXPECT_EQ(data.dwFileAttributes,
                  static_cast<DWORD>(folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL));
        EXPECT_FALSE(FindNextFileW(search, &data));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        FindClose(search);
    }
}

TEST(PosixEnumeration, LoopRefusesNamesWindowsCannotHold) {
    const char* names[] = {"a\\b", "c:d", "q*",        "x?",       "say\"hi\"", "<in",
                           "out>", "p|q", "tab\there", "bell\x07", "\x1f"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        WriteFileBytes(dir.Path() / name, "x");
        // A sibling that the name would match as a wildcard, looked up again.
        std::filesystem::create_directory(dir.Path() / "xy");
        std::optional<FileLoop> loop;
        try {
            for (loop.emplace(dir.Location("")); !loop->IsDone(); loop->Next()) {
                EXPECT_EQ(Str(loop->Current().FoundName()), "xy");
            }
            ADD_FAILURE() << "listed a name Windows cannot hold";
        } catch (const DirectoryNotFoundError& e) {
            EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_INVALID_NAME));
            EXPECT_EQ(Str(e.LocationText()), Str(dir.Location("").Text()) + "\\" + name);
        }
        // A loop that has failed simply ends.
        if (loop.has_value()) {
            EXPECT_TRUE(loop->IsDone());
            EXPECT_NO_THROW(loop->Next());
        }
    }
}

// Anything but a regular file is refused for reading with 5, before a byte is read; a socket
// cannot even be opened.
TEST(PosixEnumeration, DevicesPipesAndSocketsAreNoFiles) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.Join("fifo").c_str(), 0644), 0);
    const int unixSocket = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(unixSocket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = dir.Join("sock");
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(unixSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string names[] = {"fifo", "sock", "block"};
    // A block device needs the right to make one; loop devices have major number 7.
    const bool block = mknod(dir.Join("block").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0;
    for (const std::string& name : names) {
        if (name == "block" && !block) continue;
        SCOPED_TRACE(name);
        try {
            WindowsPlatform::FileReadingPath file(dir.Location(name));
            ADD_FAILURE() << "opened for reading";
        } catch (const FilePermissionError& e) {
            EXPECT_EQ(e.Code(), static_cast<uint32_t>(ERROR_ACCESS_DENIED));
        }
    }
    // The refused open let its handle go: an open that shares nothing is not refused.
    EXPECT_TRUE(ScopedHandle(CreateFileW(WidePath(dir.Join("fifo")).Begin(), GENERIC_READ, 0,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr))
                    .IsValid());
    if (block) {
        ScopedHandle device(OpenFile(dir.Join("block"), GENERIC_READ, OPEN_EXISTING));
        if (device.IsValid()) {  // else no such device here
            EXPECT_EQ(GetFileType(device.Get()), static_cast<DWORD>(FILE_TYPE_CHAR));
        }
    }
    close(unixSocket);
}

}  // namespace
