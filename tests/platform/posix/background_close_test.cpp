// Descriptors closed off the calling thread, and the replaced file's among them.
#include "platform/posix/background_close.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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

bool Eventually(const std::function<bool()>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// How many of the process's descriptors refer to path, or to it once removed.
int DescriptorsOn(const std::string& path) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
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

}  // namespace
