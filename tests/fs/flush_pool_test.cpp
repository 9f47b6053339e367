#include "fs/flush_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "fs/file_errors.h"
#include "streams/file_writer.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using WindowsPlatform::FileWritingPath;

constexpr Time kStored = 981173106000000;  // 2001-02-03 04:05:06 UTC

bool NameEndsWith(const FileWritingPath& file, const std::string& end) {
    const std::string name = Str(file.Location().Range());
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// Files named *bad fail with code 112 (the first) or 5 (the second), the second failing before
// the first; every other file is finished as the pool does.
std::promise<void>* secondFailed = nullptr;

void FailingStep(FileWritingPath& file, std::optional<Time> time) {
    if (NameEndsWith(file, "first-bad")) {
        secondFailed->get_future().wait();
        throw FileIOError(file.Location(), 112);
    }
    if (NameEndsWith(file, "second-bad")) {
        secondFailed->set_value();
        throw FileIOError(file.Location(), 5);
    }
    FlushPool::FinishFile(file, time);
}

Time WriteTime(const fs::path& path) {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::file_clock::to_sys(fs::last_write_time(path)).time_since_epoch())
        .count();
}

std::string FailureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const FileIOError& e) {
        return Str(e.LocationText()) + " " + std::to_string(e.Code());
    }
    return "none";
}

// The failure raised is the earliest in the order handed over, also when a later file fails
// first, and it is raised again by every later call.
TEST(FlushPool, RaisesTheEarliestFailureInOrder) {
    TempDir dir;
    std::promise<void> signal;
    secondFailed = &signal;
    FlushPool pool(2, 8, &FailingStep);
    const std::string expected = dir.Join("first-bad") + " 112";
    EXPECT_EQ(FailureOf([&] {
                  pool.Finish(pool.Open(dir.Location("first-bad")), kStored);
                  pool.Finish(pool.Open(dir.Location("second-bad")), kStored);
                  pool.WaitAll();
              }),
              expected);
    EXPECT_EQ(FailureOf([&] { pool.Open(dir.Location("next")); }), expected);
    EXPECT_FALSE(fs::exists(dir.Path() / "next"));
    EXPECT_EQ(FailureOf([&] { pool.WaitAll(); }), expected);
}

// A file handed over after a failure is known is still finished, with its time; then the
// failure is raised.
TEST(FlushPool, FinishesEveryFileHandedOver) {
    for (unsigned threads : {0u, 2u}) {
        SCOPED_TRACE(threads);
        TempDir dir;
        std::promise<void> signal;
        secondFailed = &signal;
        FlushPool pool(threads, 8, &FailingStep);
        const std::string expected = dir.Join("second-bad") + " 5";
        EXPECT_EQ(FailureOf([&] {
                      pool.Finish(pool.Open(dir.Location("second-bad")), kStored);
                      pool.WaitAll();
                  }),
                  expected);
        auto good = std::make_unique<FileWritingPath>();
        good->OpenForWritingNotFollowing(dir.Location("good"));
        const std::string data = "data";
        FileWriter(*good, 0).Write(Bytes(data).begin, Bytes(data).end);
        EXPECT_EQ(FailureOf([&] { pool.Finish(std::move(good), kStored); }), expected);
        EXPECT_EQ(FailureOf([&] { pool.WaitAll(); }), expected);
        EXPECT_EQ(ReadFileBytes(dir.Path() / "good"), "data");
        EXPECT_EQ(WriteTime(dir.Path() / "good"), kStored);
        // Closed: a handle still open for writing would refuse this one.
        FileWritingPath again(dir.Location("good"));
    }
}

}  // namespace
