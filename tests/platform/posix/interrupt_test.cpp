// An interrupt (SIGINT) runs the registered clean-ups only once every InterruptHold has gone, then
// ends the process with -1: an extraction's new versions of existing files go with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "concurrency/interrupt_cleanup.h"
#include "fs/pending_replacements.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

size_t Entries(const fs::path& dir) {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++count;
    return count;
}

TEST(Interrupt, CleanUpWaitsForTheHoldThenRemovesTheNewVersions) {
    // A process of its own, with its own handler. It runs this body again: the folder is named
    // in the environment it inherits, so that both use the same one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string mine =
        (fs::path(testing::TempDir()) / ("qz-interrupt-" + std::to_string(getpid()))).string();
    setenv("QZ_INTERRUPT_TEST_DIR", mine.c_str(), 0);
    const fs::path dir = std::getenv("QZ_INTERRUPT_TEST_DIR");
    fs::create_directories(dir);
    WriteFileBytes(dir / "a", "old");
    const FileLocation folder(ByteString(dir.string().c_str()));
    EXPECT_EXIT(
        {
            PendingReplacements pending(folder, 1);  // the list spills to a file of its own too
            const auto file =
                pending.Create(FileLocation(ByteString((dir / "a").string().c_str())), nullptr);
            {
                InterruptHold hold;
                raise(SIGINT);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                // Still there while held: the file, its new version and the list.
                if (Entries(dir) == 3) WriteFileBytes(dir / "held", "");
            }
            std::this_thread::sleep_for(std::chrono::seconds(30));
            std::_Exit(0);
        },
        testing::ExitedWithCode(255), "");
    EXPECT_TRUE(fs::exists(dir / "held"));
    EXPECT_EQ(Entries(dir), 2u);  // "a" and "held"
    EXPECT_EQ(ReadFileBytes(dir / "a"), "old");
    fs::remove_all(dir);
    unsetenv("QZ_INTERRUPT_TEST_DIR");
}

}  // namespace
