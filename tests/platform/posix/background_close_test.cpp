// Descriptors closed off the calling thread, and the replaced file's among them.
#include "platform/posix/background_close.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_api_support.h"
#include "support/temp_dir.h"

namespace {

// Checks the condition before the deadline, so one that already holds returns without sleeping.
// After that it polls about every millisecond and gives up with false after 20 seconds.
bool Eventually(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool IsOpen(int fd) {
    // Only EBADF means that the number is closed; any other failure counts as open. A closed
    // number that has been given out again also reads as open.
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// How many of the process's descriptors refer to path, or to it once removed.
int DescriptorsOn(const std::string& path) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // An entry can be closed between the listing and this read. The error code overload keeps
        // that from throwing, and the entry is then not counted.
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (!error && (target == path || target == path + " (deleted)")) ++count;
    }
    return count;
}

TEST(PosixBackgroundClose, ClosesEveryDescriptorHandedOver) {
    // More than wait at once: some are closed by the caller, the rest by the thread.
    std::vector<int> fds;
    for (int i = 0; i < 1000; ++i) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
    }
    // Handing over starts only once all 1000 are open, so no number in the list can be a reused
    // one.
    for (const int fd : fds) PosixFiles::CloseInBackground(fd);
    EXPECT_TRUE(Eventually([&] {
        for (const int fd : fds) {
            if (IsOpen(fd)) return false;
        }
        return true;
    }));
}

TEST(PosixBackgroundClose, TheReplacedFileIsLetGo) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "old", "old");
    WriteFileBytes(dir.Path() / "new", "new");
    const std::string old = dir.Join("old");
    ASSERT_TRUE(
        ReplaceFileKeeping(nullptr, WidePath(old).Begin(), WidePath(dir.Join("new")).Begin()));
    EXPECT_EQ(ReadFileBytes(dir.Path() / "old"), "new");
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "new"));
    EXPECT_TRUE(Eventually([&] { return DescriptorsOn(old) == 0; }));
}

// With every descriptor taken, the replaced file is examined by its name instead of held.
TEST(PosixBackgroundClose, ReplacingNeedsNoSpareDescriptor) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "old", "old");
    WriteFileBytes(dir.Path() / "new", "new");
    const WideString old = WidePath(dir.Join("old"));
    const WideString fresh = WidePath(dir.Join("new"));
    const int base = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(base, 0);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> taken;
    int highest = 2;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // The listing's own descriptor is among the entries, so it counts towards the highest too.
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    struct rlimit low = saved;
    // The limit is one past the largest number allowed: with 10 as the highest, it becomes 18 and
    // numbers up to 17 can be given out. This keeps the filling loop short.
    low.rlim_cur = static_cast<rlim_t>(highest) + 8;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    // Each duplicate takes the lowest free number, so gaps below the highest are filled too, until
    // the call fails.
    for (int fd; (fd = fcntl(base, F_DUPFD_CLOEXEC, 0)) >= 0;) taken.push_back(fd);
    const int error = errno;
    const BOOL replaced = ReplaceFileKeeping(nullptr, old.Begin(), fresh.Begin());
    const DWORD code = GetLastError();
    // Descriptors and limit are restored before anything is asserted, because a failed ASSERT
    // leaves the test at once and reading the file back needs a descriptor.
    for (const int fd : taken) close(fd);
    close(base);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    // Shows that the table really was full during the replacement, not that duplicating failed for
    // another reason.
    ASSERT_EQ(error, EMFILE);
    EXPECT_TRUE(replaced) << code;
    EXPECT_EQ(ReadFileBytes(dir.Path() / "old"), "new");
}

}  // namespace
