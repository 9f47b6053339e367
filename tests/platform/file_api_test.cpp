// The Win32 file calls as the system relies on them, against a real temporary directory.
// These hold on every platform, also with the real Win32 API.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_api_support.h"
#include "support/temp_dir.h"

namespace {

// OpenFile shares reading only, so while a handle with this access is open a further OpenFile of
// the same file is refused, even for reading. The tests below therefore close such a handle, by a
// block or a temporary, before they open the file again.
constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;

TEST(FileApi, OpenAlwaysTellsWhetherTheFileExisted) {
    TempDir dir;
    const std::string path = dir.Join("f.bin");
    {
        // The planted 1234 makes the later 0 meaningful: the successful OPEN_ALWAYS itself must
        // have reset the last error, since a call that left it alone would still show 1234.
        SetLastError(1234);
        ScopedHandle created(OpenFile(path, kReadWrite, OPEN_ALWAYS));
        ASSERT_TRUE(created.IsValid());
        EXPECT_EQ(GetLastError(), 0u);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(created.Get(), "hello", 5, &written, nullptr));
        EXPECT_EQ(written, 5u);
    }
    {
        ScopedHandle reopened(OpenFile(path, kReadWrite, OPEN_ALWAYS));
        ASSERT_TRUE(reopened.IsValid());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
        // Starts at a value the call must overwrite, so that reading 0 afterwards proves the high
        // part was really stored.
        DWORD high = 7;
        EXPECT_EQ(GetFileSize(reopened.Get(), &high), 5u);  // not truncated
        EXPECT_EQ(high, 0u);
    }
    EXPECT_EQ(ReadFileBytes(dir.Path() / "f.bin"), "hello");

    // The temporary handle ends with this statement. ScopedHandle closes nothing when the open
    // failed, so no CloseHandle call can disturb the last error read next. CREATE_NEW reports
    // ERROR_FILE_EXISTS as a failure, while OPEN_ALWAYS and CREATE_ALWAYS report
    // ERROR_ALREADY_EXISTS on success.
    EXPECT_FALSE(ScopedHandle(OpenFile(path, kReadWrite, CREATE_NEW)).IsValid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));

    ScopedHandle truncated(OpenFile(path, kReadWrite, CREATE_ALWAYS));
    ASSERT_TRUE(truncated.IsValid());
    // The open succeeded, yet the last error is not 0: it tells that an existing file was emptied.
    // It has to be read before any other call that may set it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(truncated.Get(), nullptr), 0u);
}

TEST(FileApi, MissingFileAndMissingDirectoryGiveDifferentCodes) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "file", "x");
    struct Case {
        std::string relative;
        DWORD code;
    };
    // Which part of the path is absent decides the code. If only the last name is missing, the
    // result is ERROR_FILE_NOT_FOUND; if anything before it is missing or is not a directory, it
    // is ERROR_PATH_NOT_FOUND.
    const std::vector<Case> cases = {
        {"missing", ERROR_FILE_NOT_FOUND},
        {"nodir/missing", ERROR_PATH_NOT_FOUND},
        {"nodir/deeper/missing", ERROR_PATH_NOT_FOUND},
        {"file/below", ERROR_PATH_NOT_FOUND},  // a file on the way is no directory
    };
    // Opening, reading attributes, searching and deleting must agree on the code for one path.
    // Each failing call is followed at once by its own check of the last error, because the next
    // call would replace it.
    for (const Case& c : cases) {
        const std::string path = dir.Join(c.relative);
        SCOPED_TRACE(c.relative);
        EXPECT_FALSE(ScopedHandle(OpenFile(path, GENERIC_READ, OPEN_EXISTING)).IsValid());
        EXPECT_EQ(GetLastError(), c.code);
        EXPECT_EQ(Attributes(path), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), c.code);
        WIN32_FIND_DATAW data;
        EXPECT_EQ(FindFirstFileW(WidePath(path).Begin(), &data), INVALID_HANDLE_VALUE);
        // wine reports 123 for a search below a file; the system only relies on the failure.
        if (c.relative != "file/below") {
            EXPECT_EQ(GetLastError(), c.code);
        }
        EXPECT_FALSE(DeleteFileW(WidePath(path).Begin()));
        EXPECT_EQ(GetLastError(), c.code);
    }
}

TEST(FileApi, DirectoryCannotBeOpenedAsAFile) {
    TempDir dir;
    const std::string sub = dir.Join("sub");
    ASSERT_TRUE(CreateDirectoryW(WidePath(sub).Begin(), nullptr));
    for (DWORD access : {static_cast<DWORD>(GENERIC_READ), kReadWrite}) {
        for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS}) {
            // Three of the four combinations remain: reading with OPEN_EXISTING, and reading and
            // writing with both dispositions.
            if (access == GENERIC_READ && disposition == OPEN_ALWAYS) continue;
            EXPECT_FALSE(ScopedHandle(OpenFile(sub, access, disposition)).IsValid());
            // Without FILE_FLAG_BACKUP_SEMANTICS a directory is refused as access denied rather
            // than as missing, so this code alone does not point to a permission problem.
            // DirectoryOpensWithBackupSemanticsForItsTime opens one with the flag.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
    }
}

TEST(FileApi, ReadWriteAndSeekAtTheFilePointer) {
    TempDir dir;
    ScopedHandle file(OpenFile(dir.Join("f"), kReadWrite, CREATE_ALWAYS));
    ASSERT_TRUE(file.IsValid());
    DWORD count = 0;
    ASSERT_TRUE(WriteFile(file.Get(), "0123456789", 10, &count, nullptr));
    // The ten bytes left the pointer at 10. Going back to 4 and writing "ab" overwrites two bytes
    // without inserting, giving "0123ab6789" with the pointer at 6. The length stays 10, so -3
    // from the end is 7 and the read there gives "789".
    EXPECT_EQ(SetFilePointer(file.Get(), 4, nullptr, FILE_BEGIN), 4u);
    ASSERT_TRUE(WriteFile(file.Get(), "ab", 2, &count, nullptr));
    EXPECT_EQ(SetFilePointer(file.Get(), -3, nullptr, FILE_END), 7u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(file.Get(), buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "789");
    ASSERT_TRUE(ReadFile(file.Get(), buffer, sizeof buffer, &count, nullptr));
    EXPECT_EQ(count, 0u);  // end of file is success with nothing read
    // The pointer stands at 10 after the reads, the empty one having moved nothing, so -6 leads to
    // 4. The three bytes there are "ab6", which leaves the pointer at 7, the position checked
    // after the failed seek.
    EXPECT_EQ(SetFilePointer(file.Get(), -6, nullptr, FILE_CURRENT), 4u);
    ASSERT_TRUE(ReadFile(file.Get(), buffer, 3, &count, nullptr));
    EXPECT_EQ(std::string(buffer, count), "ab6");

    // Moving before the start fails and leaves the pointer where it was.
    SetLastError(0);
    EXPECT_EQ(SetFilePointer(file.Get(), -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
    EXPECT_EQ(SetFilePointer(file.Get(), 0, nullptr, FILE_CURRENT), 7u);
}

TEST(FileApi, SetFilePointerWithHighPartAndLowPartAllOnes) {
    TempDir dir;
    ScopedHandle file(OpenFile(dir.Join("f"), kReadWrite, CREATE_ALWAYS));
    ASSERT_TRUE(file.IsValid());
    // The high part goes in and comes out through the same variable: on entry it is the upper half
    // of the distance, on return the upper half of the new position. Here the position becomes
    // 0x100000010.
    LONG high = 1;
    EXPECT_EQ(SetFilePointer(file.Get(), 0x10, &high, FILE_BEGIN), 0x10u);
    EXPECT_EQ(high, 1);
    // A distance of 0 from the current position is a query. The high part has to be cleared first,
    // or the 1 left by the previous call would be taken as another 4 GiB to move.
    high = 0;
    EXPECT_EQ(SetFilePointer(file.Get(), 0, &high, FILE_CURRENT), 0x10u);
    EXPECT_EQ(high, 1);
    high = -1;  // 64-bit -1 from the current position
    // Both halves are all ones, so together they form -1 and the position goes from 0x100000010 to
    // 0x10000000F. With a high part of 0, the same low part would mean 4 GiB - 1 forward.
    EXPECT_EQ(SetFilePointer(file.Get(), -1, &high, FILE_CURRENT), 0x0Fu);
    EXPECT_EQ(high, 1);

    // A position whose low part is 0xFFFFFFFF is told from a failure by the last error 0.
    high = 0;
    SetLastError(1234);
    // Because a high part is passed, the low -1 counts as the unsigned 0xFFFFFFFF and the move
    // succeeds. With a null high pointer it would be a signed -1, a move to before the start.
    EXPECT_EQ(SetFilePointer(file.Get(), -1, &high, FILE_BEGIN), 0xFFFFFFFFu);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(high, 0);
}

TEST(FileApi, GetFileSizeAcrossFourGibibytes) {
    TempDir dir;
    ScopedHandle file(OpenFile(dir.Join("big"), kReadWrite, CREATE_ALWAYS));
    ASSERT_TRUE(file.IsValid());
    struct Case {
        LONG high;
        LONG low;
        DWORD expectedLow;
    };
    // 4 GiB - 1 (low part all ones, no failure), then 5 GiB, then back down to 3 bytes.
    const Case cases[] = {{0, -1, 0xFFFFFFFFu}, {1, 0x40000000, 0x40000000u}, {0, 3, 3u}};
    for (const Case& c : cases) {
        LONG high = c.high;
        // Passing the high part's address is needed even when it is 0, since only then is the low
        // -1 taken as 4 GiB - 1. SetEndOfFile then cuts or extends the file to the pointer,
        // without any data being written.
        SetFilePointer(file.Get(), c.low, &high, FILE_BEGIN);
        ASSERT_TRUE(SetEndOfFile(file.Get()));
        // Success leaves the last error alone, so a caller clears it to tell a genuine all-ones
        // low part from a failure.
        SetLastError(0);
        DWORD sizeHigh = 99;
        EXPECT_EQ(GetFileSize(file.Get(), &sizeHigh), c.expectedLow);
        EXPECT_EQ(sizeHigh, static_cast<DWORD>(c.high));
        EXPECT_EQ(GetLastError(), 0u);
    }
}

TEST(FileApi, ReadOnlyAttributeRefusesWritingAndDeletion) {
    TempDir dir;
    const std::string path = dir.Join("ro.txt");
    WriteFileBytes(dir.Path() / "ro.txt", "data");
    EXPECT_TRUE(IsPlainFileAttributes(Attributes(path)));
    ASSERT_TRUE(SetFileAttributesW(WidePath(path).Begin(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(Attributes(path) & ~static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE),
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));  // wine keeps the archive bit

    EXPECT_FALSE(DeleteFileW(WidePath(path).Begin()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(ScopedHandle(OpenFile(path, GENERIC_READ, OPEN_EXISTING)).IsValid());

    // NORMAL stands for no special attributes, so setting it clears the read-only mark, after
    // which the file opens for writing and can be deleted.
    ASSERT_TRUE(SetFileAttributesW(WidePath(path).Begin(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(IsPlainFileAttributes(Attributes(path)));
    // The handle is a temporary and closes at the end of this statement. If it stayed open, the
    // deletion below would fail with a sharing violation, because OpenFile does not share
    // deletion.
    EXPECT_TRUE(ScopedHandle(OpenFile(path, kReadWrite, OPEN_EXISTING)).IsValid());
    EXPECT_TRUE(DeleteFileW(WidePath(path).Begin()));
    EXPECT_EQ(Attributes(path), INVALID_FILE_ATTRIBUTES);
}

// The mark set and cleared through a handle; a handle open for writing keeps writing once the
// file is marked.
TEST(FileApi, ReadOnlyAttributeSetThroughAHandle) {
    TempDir dir;
    const std::string path = dir.Join("f.txt");
    WriteFileBytes(dir.Path() / "f.txt", "");
    const auto set = [](HANDLE handle, DWORD attributes) {
        // The structure is zeroed because a zero time means that this time stays as it is. Zero
        // attributes would likewise change nothing, which is why clearing the mark passes
        // FILE_ATTRIBUTE_NORMAL and not 0.
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = attributes;
        return SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
    };
    {
        ScopedHandle writer(OpenFile(path, kReadWrite, OPEN_EXISTING));
        ASSERT_TRUE(writer.IsValid());
        ASSERT_TRUE(set(writer.Get(), FILE_ATTRIBUTE_READONLY));
        EXPECT_NE(Attributes(path) & FILE_ATTRIBUTE_READONLY, 0u);
        DWORD written = 0;
        // Access is decided when a handle is opened, so the mark set in between does not take the
        // right to write away from this handle. Only later opens for writing are affected.
        EXPECT_TRUE(WriteFile(writer.Get(), "data", 4, &written, nullptr));
        EXPECT_EQ(written, 4u);
    }
    EXPECT_EQ(ReadFileBytes(dir.Path() / "f.txt"), "data");
    // A read-only file cannot be opened with GENERIC_WRITE, so the handle asks just for
    // FILE_WRITE_ATTRIBUTES, which is enough to clear the mark. It shares writing as well, so that
    // the last open of the test succeeds while this handle is still open.
    ScopedHandle looker(CreateFileW(WidePath(path).Begin(), GENERIC_READ | FILE_WRITE_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(looker.IsValid());
    ASSERT_TRUE(set(looker.Get(), FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(Attributes(path) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(ScopedHandle(OpenFile(path, kReadWrite, OPEN_EXISTING)).IsValid());
}

TEST(FileApi, HandleAccessIsEnforced) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", "abc");
    ScopedHandle reading(OpenFile(dir.Join("f"), GENERIC_READ, OPEN_EXISTING));
    ASSERT_TRUE(reading.IsValid());
    EXPECT_EQ(GetFileType(reading.Get()), static_cast<DWORD>(FILE_TYPE_DISK));
    DWORD count = 0;
    // The refusal comes from the access the handle was opened with: the file itself is not
    // read-only, and the content check at the end confirms that nothing got through.
    EXPECT_FALSE(WriteFile(reading.Get(), "x", 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(SetEndOfFile(reading.Get()));  // wine says 87 where Windows says 5
    EXPECT_EQ(ReadFileBytes(dir.Path() / "f"), "abc");
}

// Like OpenFile, but the caller chooses the share mode, where 0 shares nothing. The raw handle
// belongs to the caller, who must wrap it in a ScopedHandle or close it.
HANDLE OpenShared(const std::string& path, DWORD access, DWORD share, DWORD disposition) {
    return CreateFileW(WidePath(path).Begin(), access, share, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A second open of a file is refused with 32 when its access is not shared by the first handle
// or its share mode does not allow the first handle's access; an open without access (for the
// attributes only) takes no part.
TEST(FileApi, ShareModesBetweenOpenHandles) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", "data");
    std::filesystem::create_directory(dir.Path() / "d");
    const std::string path = dir.Join("f");
    constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, sR = FILE_SHARE_READ,
                    sW = FILE_SHARE_WRITE;
    // The check runs both ways: the second access must lie within the first share mode, and the
    // first access within the second share mode. For {R | W, sR, R, sR} the first half holds, but
    // the second handle does not allow the writing already going on; adding sW to its share mode
    // lets it open.
    struct Case {
        DWORD firstAccess, firstShare, secondAccess, secondShare;
        bool opens;
    };
    const Case cases[] = {
        {R, sR, R, sR, true},
        {R, sR, R | W, sR, false},  // the second writes, the first shares reading only
        {R | W, sR, R, sR, false},  // the first writes, the second allows reading only
        {R | W, sR, R, sR | sW, true},
        {R, sR | sW, R | W, sR, true},
        {W, sR | sW, W, sR | sW, true},
        {R, 0, R, sR, false},
        {R, sR, R, 0, false},
        {R | W, 0, 0, 0, true},  // no access never conflicts
        {0, 0, R | W, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare
                                        << " then " << c.secondAccess << "/" << c.secondShare);
        // Both handles live for one round only and close in reverse order, so no row is influenced
        // by the handles of the row before.
        ScopedHandle first(OpenShared(path, c.firstAccess, c.firstShare, OPEN_EXISTING));
        ASSERT_TRUE(first.IsValid());
        // Another spelling of the same file is the same file.
        ScopedHandle second(
            OpenShared(dir.Join("d/../f"), c.secondAccess, c.secondShare, OPEN_EXISTING));
        EXPECT_EQ(second.IsValid(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
        }
    }
    EXPECT_EQ(ReadFileBytes(dir.Path() / "f"), "data");
}

// A refused open changes nothing, whatever its disposition; the refusal ends with the handle.
TEST(FileApi, RefusedOpenNeitherTruncatesNorCreates) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", "data");
    const std::string path = dir.Join("f");
    {
        ScopedHandle reading(OpenShared(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
        ASSERT_TRUE(reading.IsValid());
        // The dispositions after OPEN_EXISTING differ in what they would do to the file on
        // success: keep it or empty it. The share check has to come before any of that, so the
        // content is read again after each refusal.
        for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, CREATE_ALWAYS, TRUNCATE_EXISTING}) {
            SCOPED_TRACE(disposition);
            EXPECT_FALSE(
                ScopedHandle(OpenShared(path, kReadWrite, FILE_SHARE_READ, disposition)).IsValid());
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            EXPECT_EQ(ReadFileBytes(dir.Path() / "f"), "data");
        }
        // A file created new has no handle to conflict with.
        EXPECT_TRUE(
            ScopedHandle(OpenShared(dir.Join("g"), kReadWrite, 0, CREATE_ALWAYS)).IsValid());
    }
    // The reading handle is closed by now, so the CREATE_ALWAYS request that was refused above
    // goes through and empties the file. This shows that the refusals came from the open handle
    // and not from the file.
    ScopedHandle writing(OpenShared(path, kReadWrite, FILE_SHARE_READ, CREATE_ALWAYS));
    ASSERT_TRUE(writing.IsValid());
    EXPECT_EQ(GetFileSize(writing.Get(), nullptr), 0u);
}

// Threads opening one file exclusively at once: exactly one of them gets it each round.
TEST(FileApi, ExclusiveOpensRaceToOneWinner) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", "data");
    const std::string path = dir.Join("f");
    constexpr int kThreads = 4;
    // One round could pass by lucky timing, so the race is run twenty times.
    for (int round = 0; round < 20; ++round) {
        std::atomic<int> ready{0};
        // Each thread writes only its own slot and the main thread reads the slots after joining
        // all of them, so the array needs no lock.
        HANDLE handles[kThreads];
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread number is captured by value because the loop goes on changing it. The
            // rest is captured by reference, which holds because the threads are joined before the
            // round's variables end.
            threads.emplace_back([&, t] {
                // Each thread announces itself and then spins until all four have done so, which
                // brings the opens as close together as possible. Without this the first thread
                // could be finished before the last one starts.
                ++ready;
                while (ready.load() < kThreads) std::this_thread::yield();
                // The winner keeps its handle open past the end of its thread. If it closed it
                // here, a slower thread could open the file afterwards and the count would exceed
                // one without any error in the share check.
                handles[t] = OpenShared(path, kReadWrite, 0, OPEN_EXISTING);
            });
        }
        for (std::thread& thread : threads) thread.join();
        int opened = 0;
        for (HANDLE handle : handles) {
            if (handle == INVALID_HANDLE_VALUE) continue;
            ++opened;
            CloseHandle(handle);
        }
        // Checked after the loop has closed what was opened, since a failed ASSERT leaves the test
        // at once and would otherwise leave handles open.
        ASSERT_EQ(opened, 1) << "round " << round;
    }
}

TEST(FileApi, DirectoriesCreateAndRemove) {
    TempDir dir;
    const std::string sub = dir.Join("sub");
    ASSERT_TRUE(CreateDirectoryW(WidePath(sub).Begin(), nullptr));
    EXPECT_EQ(Attributes(sub), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(CreateDirectoryW(WidePath(sub).Begin(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Only the last name of the path is created. A missing parent is an error, so callers have to
    // create folders from the top down.
    EXPECT_FALSE(CreateDirectoryW(WidePath(dir.Join("none/sub")).Begin(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    WriteFileBytes(dir.Path() / "sub" / "f", "x");
    EXPECT_FALSE(RemoveDirectoryW(WidePath(sub).Begin()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // Deleting as a file is refused for a directory whatever it holds, with the code a read-only
    // file gives too. The code alone therefore does not tell the two cases apart.
    EXPECT_FALSE(DeleteFileW(WidePath(sub).Begin()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(DeleteFileW(WidePath(dir.Join("sub/f")).Begin()));
    EXPECT_TRUE(RemoveDirectoryW(WidePath(sub).Begin()));
    EXPECT_EQ(Attributes(sub), INVALID_FILE_ATTRIBUTES);
    // The parent still exists and only the last name is gone, hence "file not found" even though
    // the entry was a directory.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// The last-write time a search reports for path.
void ExpectLastWriteTimeFound(const std::string& path, const FILETIME& expected) {
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(WidePath(path).Begin(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    FindClose(search);
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, expected.dwLowDateTime);
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, expected.dwHighDateTime);
}

TEST(FileApi, SetFileTimeChangesOnlyTheGivenTimes) {
    TempDir dir;
    const std::string path = dir.Join("f");
    WriteFileBytes(dir.Path() / "f", "x");
    // 2001-02-03 04:05:06.7890123 UTC in 100 ns units since 1601.
    const uint64_t units = 126268707067890123ull;
    // FILETIME holds the count in two halves: the cast keeps the low 32 bits and the shift
    // supplies the high 32.
    const FILETIME lastWrite{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
    {
        ScopedHandle file(CreateFileW(WidePath(path).Begin(), kReadWrite,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.IsValid());
        // A null pointer leaves that time unchanged. The second call passes three of them and must
        // succeed without disturbing the write time just set.
        ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, &lastWrite));
        ASSERT_TRUE(SetFileTime(file.Get(), nullptr, nullptr, nullptr));
    }
    // Looked up after the handle is closed, because Windows need not bring the directory entry
    // that a search reads up to date while the file is still open.
    ExpectLastWriteTimeFound(path, lastWrite);
}

// Backup semantics open a directory, for its information and its times.
TEST(FileApi, DirectoryOpensWithBackupSemanticsForItsTime) {
    TempDir dir;
    const std::string sub = dir.Join("sub");
    ASSERT_TRUE(CreateDirectoryW(WidePath(sub).Begin(), nullptr));
    const uint64_t units = 126268707067890123ull;
    const FILETIME lastWrite{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
    {
        // Access to the attributes is all that setting a time takes, so the directory is opened
        // without any right to read or write its content.
        ScopedHandle folder(CreateFileW(WidePath(sub).Begin(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        ASSERT_TRUE(folder.IsValid());
        BY_HANDLE_FILE_INFORMATION info;
        ASSERT_TRUE(GetFileInformationByHandle(folder.Get(), &info));
        EXPECT_NE(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
        ASSERT_TRUE(SetFileTime(folder.Get(), nullptr, nullptr, &lastWrite));
    }
    ExpectLastWriteTimeFound(sub, lastWrite);
}

TEST(FileApi, FindFirstFileOfAPlainPathGivesThatEntry) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "data.bin", std::string(1234, 'z'));
    struct Case {
        std::string name;
        DWORD attributes;
        DWORD size;
    };
    ASSERT_TRUE(CreateDirectoryW(WidePath(dir.Join("sub")).Begin(), nullptr));
    for (const Case& c : {Case{"data.bin", FILE_ATTRIBUTE_NORMAL, 1234},
                          Case{"sub", FILE_ATTRIBUTE_DIRECTORY, 0}}) {
        SCOPED_TRACE(c.name);
        WIN32_FIND_DATAW data;
        const HANDLE search = FindFirstFileW(WidePath(dir.Join(c.name)).Begin(), &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        EXPECT_EQ(FoundName(data), c.name);
        // FILE_ATTRIBUTE_NORMAL in a row means "a plain file" and is not compared exactly, since
        // Windows reports ARCHIVE for a new file. A directory has to match exactly.
        if (c.attributes == FILE_ATTRIBUTE_NORMAL) {
            EXPECT_TRUE(IsPlainFileAttributes(data.dwFileAttributes)) << data.dwFileAttributes;
        } else {
            EXPECT_EQ(data.dwFileAttributes, c.attributes);
        }
        EXPECT_EQ(data.nFileSizeLow, c.size);
        EXPECT_EQ(data.nFileSizeHigh, 0u);
        // A path without wildcards names one entry, so the search is used up after the first
        // result. It still has to be closed.
        EXPECT_FALSE(FindNextFileW(search, &data));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
        EXPECT_TRUE(FindClose(search));
    }
}

TEST(FileApi, FindListsDotEntriesFirstThenEveryName) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "a.txt", "abc");
    WriteFileBytes(dir.Path() / "README", "");
    ASSERT_TRUE(CreateDirectoryW(WidePath(dir.Join("sub")).Begin(), nullptr));

    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(WidePath(dir.Join("*.*")).Begin(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    std::vector<DWORD> attributes;
    // FindFirstFileW has already delivered the first entry, so the loop stores before it asks for
    // the next one. A loop that began with FindNextFileW would lose ".".
    do {
        names.push_back(FoundName(data));
        attributes.push_back(data.dwFileAttributes);
    } while (FindNextFileW(search, &data));
    // FindNextFileW returns false both at the end and on an error, and only this code tells them
    // apart. It is read before FindClose, which may set a code of its own.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(search));

    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[0], ".");
    EXPECT_EQ(names[1], "..");
    EXPECT_EQ(attributes[0] & FILE_ATTRIBUTE_DIRECTORY,
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // The order after the two dot entries is left open, so the rest is sorted before comparing.
    // The comparison is by byte, which puts "README" before "a.txt". README also shows that *.*
    // takes names without a dot.
    std::vector<std::string> rest(names.begin() + 2, names.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"README", "a.txt", "sub"}));
    for (size_t i = 2; i < names.size(); ++i) {
        if (names[i] == "sub") {
            EXPECT_EQ(attributes[i], static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
        } else {
            EXPECT_TRUE(IsPlainFileAttributes(attributes[i])) << names[i];
        }
    }
}

TEST(FileApi, FindWithWildcardFailures) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "a.txt", "");
    WIN32_FIND_DATAW data;
    // In an existing folder no match is reported as a missing file; when the folder itself is
    // missing, the path is reported. A caller can thus tell an empty result from a wrong folder.
    EXPECT_EQ(FindFirstFileW(WidePath(dir.Join("*.doc")).Begin(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileW(WidePath(dir.Join("none/*.*")).Begin(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    const HANDLE search = FindFirstFileW(WidePath(dir.Join("A.*")).Begin(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);  // case-insensitive, as Windows matches
    EXPECT_EQ(FoundName(data), "a.txt");
    FindClose(search);
}

TEST(FileApi, PathMatchSpec) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // A pattern has to cover the whole name: "a*c" fails on "abcbd" because "bd" is left over
    // after the last c. "?" takes exactly one character, so "a?" matches neither "a" nor "abc". A
    // semicolon separates patterns of which one match is enough, and *.* also takes README, which
    // has no dot.
    const Case cases[] = {
        {"README", "*.*", true},
        {"a.b.c", "*.*", true},
        {"...", "*.*", true},
        {"a.TXT", "*.txt", true},
        {"a.txt", "*.TXT", true},
        {"a.txt2", "*.txt", false},
        {"ab", "a?", true},
        {"a", "a?", false},
        {"abc", "a?", false},
        {"abc", "a*c", true},
        {"abcbd", "a*c", false},
        {"x.tar.gz", "*.gz", true},
        {"abc", "abc", true},
        {"abd", "abc", false},
        {"a.doc", "*.txt;*.doc", true},
        {"a.pdf", "*.txt;*.doc", false},
        {"aXbXc", "*b*c", true},
        {"name", "*", true},
    };
    for (const Case& c : cases) {
        // BOOL is an integer in which any nonzero value means true, so it is compared with FALSE
        // to get a bool that can be checked against the table.
        EXPECT_EQ(PathMatchSpecW(WidePath(c.name).Begin(), WidePath(c.pattern).Begin()) != FALSE,
                  c.matches)
            << c.name << " against " << c.pattern;
    }
}

}  // namespace

namespace {

// Leaves the last error as MoveFileExW set it, for the caller to read straight after a failed
// move.
BOOL Move(const std::string& from, const std::string& to, DWORD flags) {
    return MoveFileExW(WidePath(from).Begin(), WidePath(to).Begin(), flags);
}

}  // namespace

// A rename in one step: what it replaces and what it refuses, leaving both names as they were.
TEST(FileApi, MoveFileExReplacesOrRefuses) {
    constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    enum class Target { None, File, Directory };
    // Tells which of the two files is held open for reading during the move, and whether that
    // handle also shares deletion.
    enum class Held { Nothing, Source, SourceSharingDelete, Target, TargetSharingDelete };
    struct Case {
        const char* label;
        Target target;
        DWORD flags;
        Held held;
        DWORD error;  // 0: moved
    };
    // The two held files fail differently. A source held without shared deletion gives a sharing
    // violation, and sharing deletion lets the move through. A held target gives access denied in
    // both cases, so sharing deletion does not help there.
    const Case cases[] = {
        {"new name", Target::None, MOVEFILE_WRITE_THROUGH, Held::Nothing, 0},
        {"replaces a file", Target::File, kReplace, Held::Nothing, 0},
        {"existing name without the flag", Target::File, MOVEFILE_WRITE_THROUGH, Held::Nothing,
         ERROR_ALREADY_EXISTS},
        {"directory", Target::Directory, kReplace, Held::Nothing, ERROR_ACCESS_DENIED},
        {"source held open", Target::File, kReplace, Held::Source, ERROR_SHARING_VIOLATION},
        {"source held, sharing deletion", Target::File, kReplace, Held::SourceSharingDelete, 0},
        {"target held open", Target::File, kReplace, Held::Target, ERROR_ACCESS_DENIED},
        {"target held, sharing deletion", Target::File, kReplace, Held::TargetSharingDelete,
         ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string from = dir.Join("new"), to = dir.Join("old");
        WriteFileBytes(dir.Path() / "new", "new");
        if (c.target == Target::Directory) {
            std::filesystem::create_directory(dir.Path() / "old");
        } else if (c.target != Target::None) {
            WriteFileBytes(dir.Path() / "old", "old");
        }
        const bool onSource = c.held == Held::Source || c.held == Held::SourceSharingDelete;
        const DWORD share =
            c.held == Held::SourceSharingDelete || c.held == Held::TargetSharingDelete
                ? FILE_SHARE_READ | FILE_SHARE_DELETE
                : FILE_SHARE_READ;
        // With nothing to hold, INVALID_HANDLE_VALUE is passed, which ScopedHandle never closes.
        // The check below makes sure that the file is really held before the move is tried, or a
        // row could pass for the wrong reason.
        ScopedHandle held(c.held == Held::Nothing ? INVALID_HANDLE_VALUE
                                                  : OpenShared(onSource ? from : to, GENERIC_READ,
                                                               share, OPEN_EXISTING));
        ASSERT_EQ(held.IsValid(), c.held != Held::Nothing);
        if (c.error == 0) {
            EXPECT_TRUE(Move(from, to, c.flags));
            EXPECT_EQ(Attributes(from), INVALID_FILE_ATTRIBUTES);
            // The source's content must now be under the target name, whether that name was new or
            // had held "old" before.
            EXPECT_EQ(ReadFileBytes(dir.Path() / "old"), "new");
        } else {
            EXPECT_FALSE(Move(from, to, c.flags));
            EXPECT_EQ(GetLastError(), c.error);
            EXPECT_EQ(ReadFileBytes(dir.Path() / "new"), "new");
            // A directory has no bytes to read back, so only a target that is a file is compared
            // with its old content.
            if (c.target != Target::Directory) {
                EXPECT_EQ(ReadFileBytes(dir.Path() / "old"), "old");
            }
        }
    }
    TempDir dir;
    EXPECT_FALSE(Move(dir.Join("missing"), dir.Join("x"), MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A file held open is deleted only when every handle shares deletion; then it is gone once the
// handles are closed (Windows may keep the name until then).
TEST(FileApi, DeletingAFileHeldOpen) {
    for (const DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{FILE_SHARE_READ | FILE_SHARE_DELETE}}) {
        SCOPED_TRACE(share);
        TempDir dir;
        const std::string path = dir.Join("f");
        const bool shared = (share & FILE_SHARE_DELETE) != 0;
        {
            ScopedHandle held(OpenShared(path, kReadWrite, share, CREATE_NEW));
            ASSERT_TRUE(held.IsValid());
            // Deleting counts as an access that the open handle must share, so with
            // FILE_SHARE_READ alone it is refused as a sharing violation and not as access denied.
            EXPECT_EQ(DeleteFileW(WidePath(path).Begin()) != FALSE, shared);
            if (!shared) {
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
            }
        }
        // Runs after the block has closed the handle. It also shows the other half: a refused
        // deletion is not carried out later, so the file is still there once the handle is gone.
        EXPECT_EQ(Attributes(path) == INVALID_FILE_ATTRIBUTES, shared);
    }
}
