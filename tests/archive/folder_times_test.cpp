#include "archive/folder_times.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include "fs/file_location.h"
#include "fs/folder_chain.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr Time kStored = 981173106000000;  // 2001-02-03 04:05:06 UTC

long long SecondsOf(const fs::path& path) {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::file_clock::to_sys(fs::last_write_time(path)).time_since_epoch())
        .count();
}

// Gives a/ and a/b/ below t their stored times, after swap() has run between their making and
// the times being set.
template <typename Swap>
void GiveTimes(const TempDir& dir, Swap swap) {
    const FileLocation target = dir.Location("t");
    FolderChain folders(target);
    FolderTimes times(target, folders);
    folders.MakeDirectories(dir.Location("t/a/b"));
    times.Opened(Bytes("a/"), kStored);
    times.Opened(Bytes("a/b/"), kStored);
    swap();
    times.Finish();
}

}  // namespace

TEST(FolderTimes, FoldersGetTheirStoredTimesOnceLeft) {
    TempDir dir;
    fs::create_directory(dir.Path() / "t");
    GiveTimes(dir, [] {});
    EXPECT_EQ(SecondsOf(dir.Path() / "t" / "a"), kStored / 1000000);
    EXPECT_EQ(SecondsOf(dir.Path() / "t" / "a" / "b"), kStored / 1000000);
}

// Another program that swaps a folder for a link to one outside the target, once the folder was
// made, cannot move the time set outside.
TEST(FolderTimes, AFolderSwappedForALinkOnTheWayIsNotFollowed) {
    TempDir dir;
    fs::create_directories(dir.Path() / "t");
    fs::create_directories(dir.Path() / "outside" / "b");
    std::error_code error;
    fs::create_directory_symlink(dir.Path() / "outside", dir.Path() / "probe", error);
    if (error || !fs::is_symlink(fs::symlink_status(dir.Path() / "probe", error))) {
        GTEST_SKIP() << "no symbolic links here";  // wine reports success and makes nothing
    }
    const long long outside = SecondsOf(dir.Path() / "outside" / "b");
    GiveTimes(dir, [&] {
        fs::rename(dir.Path() / "t" / "a", dir.Path() / "t" / "a-away");
        fs::create_directory_symlink(dir.Path() / "outside", dir.Path() / "t" / "a");
    });
    EXPECT_EQ(SecondsOf(dir.Path() / "outside" / "b"), outside);
    EXPECT_NE(outside, kStored / 1000000);
}
