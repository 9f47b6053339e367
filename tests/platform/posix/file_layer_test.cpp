// The POSIX file layer's own promises: path translation, mode bits, symbolic links, device and
// FIFO types, durable flushes, handle checks and the errno translation.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_api_support.h"
#include "platform/posix/error_map.h"
#include "support/temp_dir.h"

namespace {

// The tests build small trees in a temporary folder with plain POSIX calls, act on them through
// the Win32-style calls, and compare the result, the last error and what is left on disk. Checking
// the disk matters as much as the code: a refused call must also have changed nothing.
// GetLastError is read straight after the call it belongs to, since a later call may overwrite it.
// The tests share no files or handles, so their order does not matter.
mode_t ModeOf(const std::string& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

// Works on its own copy, so the caller keeps the slashed path. Replacing single bytes is sound in
// UTF-8, where the byte of '/' never occurs inside a longer character.
std::string Backslashed(std::string path) {
    for (char& c : path) {
        if (c == '/') c = '\\';
    }
    return path;
}

TEST(PosixFileLayer, LongAndUncPrefixesAndBackslashesAreTranslated) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f.txt", "x");
    const std::string path = dir.Join("f.txt");  // absolute, starts with '/'
    // With "/tmp/d/f.txt" the spellings are "\tmp\d\f.txt", "\\?\\tmp\d\f.txt" and
    // "\\?\UNC\tmp\d\f.txt". The path brings its own leading separator, which is why two
    // backslashes meet after the plain prefix.
    const std::string spellings[] = {
        Backslashed(path), "\\\\?\\" + Backslashed(path),
        "\\\\?\\UNC" + Backslashed(path),  // "\\?\UNC\tmp\..." is "//tmp/...", the same file
    };
    for (const std::string& spelling : spellings) {
        EXPECT_EQ(Attributes(spelling), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)) << spelling;
    }
    // A drive letter is an ordinary name.
    EXPECT_EQ(Attributes("C:\\no\\such"), INVALID_FILE_ATTRIBUTES);
    // The folder "C:/no" is itself absent, hence the path code. When only the last name is missing
    // from an existing folder the code is ERROR_FILE_NOT_FOUND, so the two must not be merged.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(PosixFileLayer, ReadOnlyAttributeFollowsTheWriteBits) {
    TempDir dir;
    const std::string path = dir.Join("f");
    WriteFileBytes(dir.Path() / "f", "x");
    // The mode is set outright because the one a new file gets depends on the umask. It includes
    // the group's write bit so that the round trip below can show what is not restored.
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    ASSERT_TRUE(SetFileAttributesW(WidePath(path).Begin(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(ModeOf(path), 0444u);  // every write bit removed
    ASSERT_TRUE(SetFileAttributesW(WidePath(path).Begin(), FILE_ATTRIBUTE_NORMAL));
    // Only the owner's bit comes back: 0444 | 0200 is 0644, not the 0664 the file began with.
    // Clearing the attribute therefore never gives write access to the group or to others.
    EXPECT_EQ(ModeOf(path), 0644u);  // the owner may write again

    ASSERT_EQ(chmod(path.c_str(), 0555), 0);
    EXPECT_EQ(Attributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // Here the owner has 5 (read and execute) while group and others have 7, so the owner's
    // missing bit alone must make the file read-only.
    ASSERT_EQ(chmod(path.c_str(), 0577), 0);  // others' write bits do not count
    EXPECT_EQ(Attributes(path), static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));

    // Refused for writing as on Windows, even where the process could write anyway (root), and
    // left whole by the dispositions that would truncate it.
    struct Case {
        DWORD disposition;
        DWORD code;
    };
    // CREATE_NEW stands apart because the name being taken settles the matter, whatever the
    // attributes of the file that has it.
    const Case cases[] = {{OPEN_EXISTING, ERROR_ACCESS_DENIED},
                          {OPEN_ALWAYS, ERROR_ACCESS_DENIED},
                          {CREATE_ALWAYS, ERROR_ACCESS_DENIED},
                          {TRUNCATE_EXISTING, ERROR_ACCESS_DENIED},
                          {CREATE_NEW, ERROR_FILE_EXISTS}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposition);
        const DWORD access = GENERIC_READ | GENERIC_WRITE;
        EXPECT_FALSE(ScopedHandle(OpenFile(path, access, c.disposition)).IsValid());
        EXPECT_EQ(GetLastError(), c.code);
        EXPECT_EQ(ReadFileBytes(dir.Path() / "f"), "x");
    }
    EXPECT_TRUE(ScopedHandle(OpenFile(path, GENERIC_READ, OPEN_EXISTING)).IsValid());
    // Nor is it replaced by a rename (wine, whose server runs as root here, replaces it).
    WriteFileBytes(dir.Path() / "new", "new");
    // POSIX rename looks at the permissions of the folder and not at the mode of the file it
    // replaces, so this refusal has to come from a check of the layer's own. The source "new" is
    // writable; it is the target that decides.
    EXPECT_FALSE(MoveFileExW(WidePath(dir.Join("new")).Begin(), WidePath(path).Begin(),
                             MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "f"), "x");
}

TEST(PosixFileLayer, SymbolicLinks) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "target.txt", "12345");
    ASSERT_EQ(mkdir(dir.Join("target.dir").c_str(), 0777), 0);
    // The targets are relative, so they are resolved from the folder that holds the link and not
    // from the working directory.
    ASSERT_EQ(symlink("target.txt", dir.Join("to-file").c_str()), 0);
    ASSERT_EQ(symlink("target.dir", dir.Join("to-dir").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", dir.Join("dangling").c_str()), 0);

    struct Case {
        const char* name;
        DWORD attributes;
    };
    // The attributes describe the link itself, with the directory bit added when its target is a
    // directory. A lookup that merely followed links would lose the reparse bit and would report
    // "dangling" as missing.
    for (const Case& c : {Case{"to-file", FILE_ATTRIBUTE_REPARSE_POINT},
                          Case{"to-dir", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
                          Case{"dangling", FILE_ATTRIBUTE_REPARSE_POINT}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Attributes(dir.Join(c.name)), c.attributes);
        WIN32_FIND_DATAW data;
        // A pattern without a wildcard goes through the search code instead of the attribute code,
        // and both must describe a link alike.
        const HANDLE search = FindFirstFileW(WidePath(dir.Join(c.name)).Begin(), &data);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        EXPECT_EQ(data.dwFileAttributes, c.attributes);
        EXPECT_EQ(FoundName(data), c.name);
        FindClose(search);
    }

    // Nothing is created through a dangling link.
    EXPECT_FALSE(
        ScopedHandle(OpenFile(dir.Join("dangling"), GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS))
            .IsValid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(Attributes(dir.Join("nowhere")), INVALID_FILE_ATTRIBUTES);

    // Asked not to follow a link, an open refuses it instead of reaching through it (a link to
    // a directory as a directory, 5); a plain file still opens.
    for (const char* name : {"to-file", "dangling", "to-dir"}) {
        for (const DWORD disposition : {OPEN_ALWAYS, OPEN_EXISTING, CREATE_ALWAYS}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(disposition));
            const ScopedHandle handle(CreateFileW(
                WidePath(dir.Join(name)).Begin(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                nullptr, disposition, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
            EXPECT_FALSE(handle.IsValid());
            EXPECT_EQ(GetLastError(), std::string(name) == "to-dir"
                                          ? static_cast<DWORD>(ERROR_ACCESS_DENIED)
                                          : static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME));
        }
    }
    // These two checks catch a link followed by mistake: CREATE_ALWAYS through "to-file" would
    // have emptied the target, and OPEN_ALWAYS through "dangling" would have created "nowhere".
    EXPECT_EQ(ReadFileBytes(dir.Path() / "target.txt"), "12345");
    EXPECT_EQ(Attributes(dir.Join("nowhere")), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(ScopedHandle(CreateFileW(WidePath(dir.Join("target.txt")).Begin(), GENERIC_READ,
                                         FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_OPEN_REPARSE_POINT, nullptr))
                    .IsValid());

    // Deleting a link removes the link, never its target.
    EXPECT_TRUE(DeleteFileW(WidePath(dir.Join("to-file")).Begin()));
    EXPECT_TRUE(DeleteFileW(WidePath(dir.Join("dangling")).Begin()));
    // A link to a directory counts as a directory, so it goes by RemoveDirectoryW. POSIX rmdir
    // refuses a symbolic link, so the layer has to unlink it instead.
    EXPECT_TRUE(RemoveDirectoryW(WidePath(dir.Join("to-dir")).Begin()));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "target.txt"), "12345");
    EXPECT_EQ(Attributes(dir.Join("target.dir")), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_EQ(Attributes(dir.Join("to-dir")), INVALID_FILE_ATTRIBUTES);
}

// Entries inside a folder handle: a link at the name is refused, never followed, and the handle
// keeps naming its folder when that folder is moved and a link put in its place.
TEST(PosixFileLayer, EntriesInsideAFolderHandleNeverFollowLinks) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.Join("d").c_str(), 0777), 0);
    ASSERT_EQ(mkdir(dir.Join("outside").c_str(), 0777), 0);
    WriteFileBytes(dir.Path() / "outside" / "f", "kept");
    WriteFileBytes(dir.Path() / "d" / "file", "x");
    // The name is stored with the single byte E9 where UTF-8 would need C3 A9. It is opened
    // further down by its wide spelling.
    WriteFileBytes(dir.Path() / "d" / "caf\xe9", "latin");  // a name that is not UTF-8
    ASSERT_EQ(symlink("../outside", dir.Join("d/link").c_str()), 0);
    ASSERT_EQ(symlink("../outside/f", dir.Join("d/flink").c_str()), 0);
    // Without a parent handle the name may be a whole path. This handle is then the parent for the
    // calls below, which take a single name.
    const ScopedHandle folder(OpenFolderInside(nullptr, WidePath(dir.Join("d")).Begin(), FALSE));
    ASSERT_TRUE(folder.IsValid());

    // The create flag must not soften a refusal: "link" and "file" are taken names and stay as
    // they are even with TRUE. ".." and "a/b" would lead out of the folder or further down, so the
    // name itself is refused; "a" does not exist either, yet the code is not the one for a missing
    // path.
    const struct {
        const char* name;
        BOOL create;
        DWORD code;
    } folders[] = {
        {"link", TRUE, ERROR_CANT_RESOLVE_FILENAME},
        {"flink", FALSE, ERROR_CANT_RESOLVE_FILENAME},
        {"file", TRUE, ERROR_DIRECTORY},
        {"missing", FALSE, ERROR_PATH_NOT_FOUND},
        {"..", FALSE, ERROR_INVALID_NAME},
        {"a/b", TRUE, ERROR_INVALID_NAME},
    };
    for (const auto& c : folders) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(
            ScopedHandle(OpenFolderInside(folder.Get(), WidePath(c.name).Begin(), c.create))
                .IsValid());
        EXPECT_EQ(GetLastError(), c.code);
    }
    // OPEN_ALWAYS could open or create, and neither may happen through a link. Unlike the open by
    // path in the SymbolicLinks test, a link to a directory gets the same code here as a link to a
    // file.
    for (const char* name : {"link", "flink"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(ScopedHandle(CreateFileInside(folder.Get(), WidePath(name).Begin(),
                                                   GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                                   OPEN_ALWAYS))
                         .IsValid());
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANT_RESOLVE_FILENAME));
    }
    const ScopedHandle made(OpenFolderInside(folder.Get(), WidePath("made").Begin(), TRUE));
    EXPECT_TRUE(made.IsValid());
    EXPECT_EQ(Attributes(dir.Join("d/made")), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // The wide name holds U+00E9, which plain conversion to UTF-8 would turn into C3 A9, a name
    // this folder does not have. The open succeeds only if the character also finds the entry
    // spelled with the lone byte E9.
    const ScopedHandle latin(CreateFileInside(folder.Get(), WidePath("caf\u00e9").Begin(),
                                              GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
    EXPECT_TRUE(latin.IsValid());

    // From here on the path "d" leads to "outside" while the handle still belongs to the folder
    // now called "moved". Any call that went back to the remembered path would act on the wrong
    // folder.
    ASSERT_EQ(rename(dir.Join("d").c_str(), dir.Join("moved").c_str()), 0);
    ASSERT_EQ(symlink("outside", dir.Join("d").c_str()), 0);
    EXPECT_TRUE(
        ScopedHandle(CreateFileInside(folder.Get(), WidePath("new").Begin(),
                                      GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW))
            .IsValid());
    // "flink" still resolves from "moved", since that folder has the same parent as "d" had.
    // Deleting it must take the link and leave "outside/f", which is read at the end.
    EXPECT_TRUE(DeleteFileInside(folder.Get(), WidePath("flink").Begin()));
    EXPECT_EQ(Attributes(dir.Join("moved/new")), static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(Attributes(dir.Join("moved/flink")), INVALID_FILE_ATTRIBUTES);
    std::vector<std::string> outside;
    for (const auto& item : std::filesystem::directory_iterator(dir.Path() / "outside")) {
        outside.push_back(item.path().filename().string());
    }
    // A "new" in this list would mean that the file was created by way of the path. With a single
    // name expected, the unspecified order of the directory iterator does not matter.
    EXPECT_EQ(outside, std::vector<std::string>{"f"});
    EXPECT_EQ(ReadFileBytes(dir.Path() / "outside" / "f"), "kept");
}

// A search stands for the folder it lists, as a folder handle would: without a second descriptor.
TEST(PosixFileLayer, ASearchHandleServesAsItsFolder) {
    TempDir dir;
    ASSERT_EQ(mkdir(dir.Join("d").c_str(), 0777), 0);
    WriteFileBytes(dir.Path() / "d" / "file", "x");
    ASSERT_EQ(symlink("file", dir.Join("d/flink").c_str()), 0);
    WIN32_FIND_DATAW found;
    const HANDLE listing = FindFirstFileW(WidePath(dir.Join("d/*")).Begin(), &found);
    ASSERT_NE(listing, INVALID_HANDLE_VALUE);
    // This pattern names one file, so the search has no listing to stand for a folder, and using
    // it as one is expected to fail as an invalid handle.
    const HANDLE single = FindFirstFileW(WidePath(dir.Join("d/file")).Begin(), &found);
    ASSERT_NE(single, INVALID_HANDLE_VALUE);
    // The old path is gone before the searches are used, so "file" opens only if the search holds
    // the folder itself and not its name.
    ASSERT_EQ(rename(dir.Join("d").c_str(), dir.Join("moved").c_str()), 0);

    const struct {
        HANDLE search;
        const char* name;
        DWORD code;  // 0: opens
    } cases[] = {{listing, "file", 0},
                 {listing, "flink", ERROR_CANT_RESOLVE_FILENAME},
                 {listing, "missing", ERROR_FILE_NOT_FOUND},
                 {single, "file", ERROR_INVALID_HANDLE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedHandle file(CreateFileInside(c.search, WidePath(c.name).Begin(), GENERIC_READ,
                                                 FILE_SHARE_READ, OPEN_EXISTING));
        // The last error is compared only after a failure, because a successful open need not
        // reset it.
        EXPECT_EQ(file.IsValid(), c.code == 0);
        if (c.code != 0) {
            EXPECT_EQ(GetLastError(), c.code);
        }
    }
    // Opening entries through a search does not use it up: it still belongs to the test and is
    // closed with FindClose.
    EXPECT_TRUE(FindClose(listing));
    EXPECT_TRUE(FindClose(single));
}

TEST(PosixFileLayer, RemoveDirectoryOfAFileFails) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", "x");
    EXPECT_FALSE(RemoveDirectoryW(WidePath(dir.Join("f")).Begin()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "f"), "x");
}

TEST(PosixFileLayer, FileTypesOfDevicesAndFifos) {
    TempDir dir;
    const std::string fifo = dir.Join("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    // Opening a FIFO for reading must not wait for a writer.
    ScopedHandle pipe(OpenFile(fifo, GENERIC_READ, OPEN_EXISTING));
    // No writer ever appears, so an open that waited for one would show as a hanging test and not
    // as a failed check.
    ASSERT_TRUE(pipe.IsValid());
    EXPECT_EQ(GetFileType(pipe.Get()), static_cast<DWORD>(FILE_TYPE_PIPE));

    ScopedHandle device(OpenFile("/dev/null", GENERIC_READ, OPEN_EXISTING));
    ASSERT_TRUE(device.IsValid());
    EXPECT_EQ(GetFileType(device.Get()), static_cast<DWORD>(FILE_TYPE_CHAR));
}

TEST(PosixFileLayer, FailedWritesAndLongNamesCarryTheirCodes) {
    // Linux has this device, on which every write fails for lack of space. Systems without it skip
    // this half, while the long name below is tested everywhere.
    if (access("/dev/full", W_OK) == 0) {
        ScopedHandle full(OpenFile("/dev/full", GENERIC_WRITE, OPEN_EXISTING));
        ASSERT_TRUE(full.IsValid());
        // Starts at 99 so that the 0 expected afterwards proves that the failing call stored a
        // count.
        DWORD written = 99;
        EXPECT_FALSE(WriteFile(full.Get(), "abc", 3, &written, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
        EXPECT_EQ(written, 0u);
    }
    TempDir dir;
    // File systems commonly limit one name to 255 bytes, so 300 is too long although the whole
    // path would be acceptable.
    EXPECT_FALSE(ScopedHandle(OpenFile(dir.Join(std::string(300, 'n')),
                                       GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS))
                     .IsValid());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

TEST(PosixFileLayer, PositionBeyondFourGibibytesNeedsTheHighPart) {
    TempDir dir;
    ScopedHandle file(OpenFile(dir.Join("f"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS));
    ASSERT_TRUE(file.IsValid());
    // The high part counts units of 4 GiB, so the position asked for is 4294967296 + 5 =
    // 4294967301. The file is empty; moving beyond its end does not make it grow.
    LONG high = 1;
    ASSERT_EQ(SetFilePointer(file.Get(), 5, &high, FILE_BEGIN), 5u);
    // The low part alone would name a wrong position: refused, and the pointer stays.
    EXPECT_EQ(SetFilePointer(file.Get(), 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The high part is read as well as written. Left at 1 it would move the pointer another 4 GiB;
    // with 0 the call moves nothing and only reports the position, low part 5 and high part 1.
    high = 0;
    EXPECT_EQ(SetFilePointer(file.Get(), 0, &high, FILE_CURRENT), 5u);
    EXPECT_EQ(high, 1);
}

// Another process may change a file that Windows would keep every writer away from; a handle
// that keeps writers out reports the size at its open, as Windows would, and any other the size
// now.
TEST(PosixFileLayer, SizeOfAHandleThatKeepsWritersOut) {
    TempDir dir;
    const std::string path = dir.Join("f");
    WriteFileBytes(dir.Path() / "f", "12345");
    struct Case {
        DWORD access;
        DWORD share;
        DWORD size;
    };
    // 5 is the size at the open and 2 the size after the cut. Sharing for deletion changes
    // nothing, sharing for writing gives the present size, and so does a handle that can write
    // itself, even though it shares only reading.
    const Case cases[] = {{GENERIC_READ, FILE_SHARE_READ, 5},
                          {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 5},
                          {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 2},
                          {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "access " << c.access << " share " << c.share);
        // Each turn starts again from 5 bytes, since the turn before left the file with 2.
        ASSERT_EQ(truncate(path.c_str(), 5), 0);
        ScopedHandle file(CreateFileW(WidePath(path).Begin(), c.access, c.share, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.IsValid());
        ASSERT_EQ(truncate(path.c_str(), 2), 0);  // as another process would
        DWORD high = 9;
        EXPECT_EQ(GetFileSize(file.Get(), &high), c.size);
        EXPECT_EQ(high, 0u);
    }
}

TEST(PosixFileLayer, FlushNeedsWriteAccess) {
    TempDir dir;
    {
        // The writing handle lives in a block of its own, so it is closed before the file is
        // opened again and cannot affect the second half.
        ScopedHandle writing(OpenFile(dir.Join("f"), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS));
        ASSERT_TRUE(writing.IsValid());
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(writing.Get(), "abc", 3, &written, nullptr));
        EXPECT_TRUE(StartWriteBehind(writing.Get()));
        EXPECT_TRUE(FlushFileBuffers(writing.Get()));
    }

    ScopedHandle reading(OpenFile(dir.Join("f"), GENERIC_READ, OPEN_EXISTING));
    ASSERT_TRUE(reading.IsValid());
    // Linux lets fsync succeed on a descriptor opened for reading only, so the refusal must come
    // from the access the handle was opened with.
    EXPECT_FALSE(FlushFileBuffers(reading.Get()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(StartWriteBehind(reading.Get()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "f"), "abc");
}

TEST(PosixFileLayer, LastWriteTimeKeepsFullResolution) {
    TempDir dir;
    const std::string path = dir.Join("f");
    WriteFileBytes(dir.Path() / "f", "x");
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // 1969-12-31 23:59:59.0000001 UTC: before 1970, with a 100 ns fraction.
    const uint64_t units = 116444735990000001ull;
    // FILETIME counts steps of 100 ns from 1601, and 1970 lies at 116444736000000000. One second
    // less (10000000 steps) plus one step gives units, which is split into its low and high 32
    // bits.
    const FILETIME lastWrite{static_cast<DWORD>(units), static_cast<DWORD>(units >> 32)};
    {
        ScopedHandle file(OpenFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
        ASSERT_TRUE(file.IsValid());
        // The null in the middle is the access time, which must stay. A creation time is passed
        // too, and it must not make the call fail.
        ASSERT_TRUE(SetFileTime(file.Get(), &lastWrite, nullptr, &lastWrite));
    }
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // The moment is -0.9999999 s, written as -1 s plus 100 ns because the nanosecond part may not
    // be negative. A division rounding towards zero would give 0 s and -999999900 ns instead.
    EXPECT_EQ(after.st_mtim.tv_sec, -1);
    EXPECT_EQ(after.st_mtim.tv_nsec, 100);
    EXPECT_EQ(after.st_atim.tv_sec, before.st_atim.tv_sec);  // a null time stays
    EXPECT_EQ(after.st_atim.tv_nsec, before.st_atim.tv_nsec);
}

TEST(PosixFileLayer, FoundNamesAreUtf16AndTrailingSeparatorFindsNothing) {
    TempDir dir;
    const std::string name = "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80";  // "été 😀"
    WriteFileBytes(std::filesystem::path(dir.Join(name)), "");
    WIN32_FIND_DATAW data;
    HANDLE search = FindFirstFileW(WidePath(dir.Join("*")).Begin(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::u16string found;
    // The entry that FindFirstFileW returned is not looked at, so the test relies on the listing
    // beginning with a dot entry. Any other dot entry is skipped here.
    while (FindNextFileW(search, &data)) {
        if (data.cFileName[0] != u'.') found = data.cFileName;
    }
    FindClose(search);
    // The emoji lies above U+FFFF and becomes two UTF-16 units, D83D and DE00, so both the
    // two-byte and the four-byte UTF-8 forms are covered.
    EXPECT_EQ(found, u"\u00E9t\u00E9 \U0001F600");

    EXPECT_EQ(FindFirstFileW(WidePath(dir.Join("") + "/").Begin(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A listing whose reading fails half way reports the failure instead of an early end, so that
// no caller takes the entries not yet read for absent.
TEST(PosixFileLayer, FailedListingIsNoEnd) {
    TempDir dir;
    // Names of more than 100 bytes each make the listing exceed 200 KB, so much of it is still
    // unread when the descriptor is swapped.
    const std::string stem(100, 'n');
    constexpr int kFiles = 2000;  // far more than one read of the listing returns
    for (int i = 0; i < kFiles; ++i) {
        WriteFileBytes(dir.Path() / (stem + std::to_string(i)), "");
    }
    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(WidePath(dir.Join("*")).Begin(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    // The search's own descriptor is the one open on the directory.
    std::vector<int> added;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(e.path(), error) == dir.Path()) {
            added.push_back(std::stoi(e.path().filename().string()));
        }
    }
    // Exactly one match is required, because dup2 below would otherwise take over a descriptor
    // that does not belong to the search.
    ASSERT_EQ(added.size(), 1u);
    // The search's descriptor now names a plain file, whose listing cannot be read.
    const int file = open(dir.Join(stem + "0").c_str(), O_RDONLY);
    ASSERT_GE(file, 0);
    // dup2 closes the directory and puts the plain file under the same number, so the search goes
    // on using its descriptor without noticing. The original can be closed at once, since the
    // duplicate stays open.
    ASSERT_EQ(dup2(file, added[0]), added[0]);
    close(file);

    // Entries already read into memory may still be handed out before the failure, so the count is
    // only required to stay below the full number.
    int found = 0;
    while (FindNextFileW(search, &data)) ++found;
    EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_LT(found, kFiles);
    FindClose(search);
}

TEST(PosixFileLayer, StaleAndForeignHandlesAreRefused) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", "x");
    // A raw handle and not a ScopedHandle, because the test closes it by hand and then once more.
    const HANDLE file = OpenFile(dir.Join("f"), GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // The refused call must leave the file open; the CloseHandle that succeeds next shows it.
    EXPECT_FALSE(FindClose(file));  // a file is not a search
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_TRUE(CloseHandle(file));
    // Nothing is opened between the two closes, so the old value cannot have been given to a new
    // handle.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    DWORD count;
    char byte;
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, &byte, 1, &count, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    WIN32_FIND_DATAW data;
    const HANDLE search = FindFirstFileW(WidePath(dir.Join("*")).Begin(), &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(CloseHandle(search));  // a search is closed by FindClose only
    EXPECT_TRUE(FindClose(search));
}

TEST(PosixFileLayer, UnmappedErrnoIsNeverSuccess) {
    EXPECT_EQ(PosixFiles::Win32ErrorFromErrno(EIO), static_cast<DWORD>(ERROR_GEN_FAILURE));
    // An errno of 0 means that the failing step left no reason. Passing it on as 0 would read as
    // success to a caller that looks only at the code.
    EXPECT_EQ(PosixFiles::Win32ErrorFromErrno(0), static_cast<DWORD>(ERROR_GEN_FAILURE));
}

}  // namespace
