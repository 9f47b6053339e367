#include "fs/file_writing_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fs/file_errors.h"
#include "streams/file_writer.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using WindowsPlatform::FileWritingPath;

constexpr Time kStored = 981173106000000;  // 2001-02-03 04:05:06 UTC

std::string NameOf(const FileWritingPath& file) {
    const std::string path = Str(file.Location().Range());
    return path.substr(path.find_last_of("/\\") + 1);
}

bool EndsWith(const std::string& name, const std::string& end) {
    return name.size() >= end.size() &&
           name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// Files named *bad fail their own flush with code 5, first-bad with 112 once second-bad has
// failed; every other file is flushed.
std::promise<void>* secondFailed = nullptr;

void FailingFlush(FileWritingPath& file) {
    const std::string name = NameOf(file);
    if (name == "first-bad") {
        secondFailed->get_future().wait();
        throw FileIOError(file.Location(), 112);
    }
    if (name == "second-bad") secondFailed->set_value();
    if (EndsWith(name, "bad")) throw FileIOError(file.Location(), 5);
    FileWritingPool::FlushFile(file);
}

// A volume flush that fails with volumeCode (31 as when some file's write-back failed, 50 where
// the system cannot flush a volume). Each call records the file it was made through; one made
// through a file named "held" waits for `release`.
std::vector<std::string>* volumeFlushes = nullptr;
std::shared_future<void> release;
uint32_t volumeCode = 31;

void FailingVolumeFlush(FileWritingPath& file) {
    volumeFlushes->push_back(NameOf(file));
    if (NameOf(file) == "held") release.wait();
    throw FileIOError(file.Location(), volumeCode);
}

void CountedVolumeFlush(FileWritingPath& file) {
    volumeFlushes->push_back(NameOf(file));
    FileWritingPool::FlushVolume(file);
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

// Opens, writes and hands over each file in turn.
void HandOver(FileWritingPool& pool, const TempDir& dir, const std::vector<std::string>& names,
              uint64_t bytes = 4) {
    for (const std::string& name : names) {
        std::unique_ptr<FileWritingPath> file = pool.Open(dir.Location(name));
        const std::string data = "data";
        FileWriter(*file, 0).Write(Bytes(data).begin, Bytes(data).end);
        pool.Finish(std::move(file), kStored, bytes);
    }
}

// Every file holds its data and is closed: a handle still open for writing would refuse this
// opening, which leaves the file as it is.
void ExpectWrittenAndClosed(const TempDir& dir, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadFileBytes(dir.Path() / name), "data");
        FileWritingPath check;
        EXPECT_NO_THROW(check.OpenExistingForWriting(dir.Location(name)));
    }
}

// The failure raised is the earliest in the order handed over, also when a later file fails
// first, and it is raised again by every later call.
TEST(FileWritingPool, RaisesTheEarliestFailureInOrder) {
    TempDir dir;
    std::promise<void> signal;
    secondFailed = &signal;
    FileWritingPool pool(2, 8, &FailingFlush, nullptr);
    const std::string expected = dir.Join("first-bad") + " 112";
    EXPECT_EQ(FailureOf([&] {
                  pool.Finish(pool.Open(dir.Location("first-bad")), kStored, 0);
                  pool.Finish(pool.Open(dir.Location("second-bad")), kStored, 0);
                  pool.WaitAll();
              }),
              expected);
    EXPECT_EQ(FailureOf([&] { pool.Open(dir.Location("next")); }), expected);
    EXPECT_FALSE(fs::exists(dir.Path() / "next"));
    EXPECT_EQ(FailureOf([&] { pool.WaitAll(); }), expected);
}

// A file handed over after a failure is known is still finished, with its time; then the
// failure is raised.
TEST(FileWritingPool, FinishesEveryFileHandedOver) {
    for (unsigned threads : {0u, 2u}) {
        SCOPED_TRACE(threads);
        TempDir dir;
        FileWritingPool pool(threads, 8, &FailingFlush, nullptr);
        const std::string expected = dir.Join("a-bad") + " 5";
        EXPECT_EQ(FailureOf([&] {
                      pool.Finish(pool.Open(dir.Location("a-bad")), kStored, 0);
                      pool.WaitAll();
                  }),
                  expected);
        auto good = std::make_unique<FileWritingPath>();
        good->OpenForWritingNotFollowing(dir.Location("good"));
        const std::string data = "data";
        FileWriter(*good, 0).Write(Bytes(data).begin, Bytes(data).end);
        EXPECT_EQ(FailureOf([&] { pool.Finish(std::move(good), kStored, 4); }), expected);
        EXPECT_EQ(FailureOf([&] { pool.WaitAll(); }), expected);
        ExpectWrittenAndClosed(dir, {"good"});
        EXPECT_EQ(WriteTime(dir.Path() / "good"), kStored);
    }
}

// When a volume flush fails, each file of the window is flushed on its own: the earliest that
// fails is named, every file that failed gets the current time, the others keep theirs. A failure
// no file claims is still raised, on the window's first file, whose own flush succeeded, so it
// keeps its time; a volume flush the system does not have is no failure once every file is flushed.
TEST(FileWritingPool, FailedVolumeFlushNamesTheFile) {
    struct Case {
        const char* label;
        uint32_t volumeCode;
        std::vector<std::string> names;
        std::string named;  // with the code; empty for no failure
        std::vector<std::string> notStored;
    };
    const std::vector<Case> cases = {
        {"claimed", 31, {"a", "b-bad", "c", "d-bad"}, "b-bad 5", {"b-bad", "d-bad"}},
        {"unclaimed", 31, {"a", "b", "c"}, "a 31", {}},
        {"not supported", 50, {"a", "b"}, "", {}},
        {"not supported, claimed", 50, {"a", "b-bad"}, "b-bad 5", {"b-bad"}},
    };
    for (const Case& c : cases) {
        for (unsigned threads : {0u, 2u}) {
            SCOPED_TRACE(std::string(c.label) + " " + std::to_string(threads));
            TempDir dir;
            std::vector<std::string> flushes;
            volumeFlushes = &flushes;
            volumeCode = c.volumeCode;
            FileWritingPool pool(threads, 64, &FailingFlush, &FailingVolumeFlush);
            EXPECT_EQ(FailureOf([&] {
                          HandOver(pool, dir, c.names);
                          pool.WaitAll();
                      }),
                      c.named.empty() ? "none" : dir.Join(c.named));
            EXPECT_EQ(flushes, std::vector<std::string>{"a"});
            ExpectWrittenAndClosed(dir, c.names);
            for (const std::string& name : c.names) {
                const bool stored =
                    std::find(c.notStored.begin(), c.notStored.end(), name) == c.notStored.end();
                EXPECT_EQ(WriteTime(dir.Path() / name) == kStored, stored) << name;
            }
        }
    }
}

// A volume flush failure that the window's own files do not claim may be a later window's
// write-back: a failure the next window's files claim is the one raised.
TEST(FileWritingPool, LaterWindowClaimsAnUnclaimedFailure) {
    TempDir dir;
    volumeCode = 31;
    std::vector<std::string> flushes;
    volumeFlushes = &flushes;
    std::promise<void> go;
    release = go.get_future().share();
    {
        FileWritingPool pool(2, 4, &FailingFlush, &FailingVolumeFlush);  // windows of 2 files
        HandOver(pool, dir, {"held", "a"});                              // flushing, until released
        HandOver(pool, dir, {"b-bad"});
        go.set_value();
        EXPECT_EQ(FailureOf([&] { pool.WaitAll(); }), dir.Join("b-bad") + " 5");
    }
    EXPECT_EQ(flushes, (std::vector<std::string>{"held", "b-bad"}));
    ExpectWrittenAndClosed(dir, {"held", "a", "b-bad"});
    EXPECT_NE(WriteTime(dir.Path() / "b-bad"), kStored);
    EXPECT_EQ(WriteTime(dir.Path() / "a"), kStored);
}

// The same with a later file made by a writer: it was open while the earlier window was flushed,
// and is still waiting to be handed to a window once that window's failure is known.
TEST(FileWritingPool, LaterFileOfAWriterClaimsAnUnclaimedFailure) {
    TempDir dir;
    volumeCode = 31;
    std::vector<std::string> flushes;
    volumeFlushes = &flushes;
    std::promise<void> go;
    release = go.get_future().share();
    FileWritingPool::Writing writing;
    writing.writers = 1;
    {
        FileWritingPool pool(2, 4, &FailingFlush, &FailingVolumeFlush, writing);
        HandOver(pool, dir, {"held", "a"});  // flushing, until released
        const std::string data = "data";
        FileWritingPool::FileData file(pool, dir.Location("b-bad"), nullptr, kStored, 4);
        file.Receive(Bytes(data).begin, Bytes(data).end);
        file.Finish();
        go.set_value();
        // The earlier window is flushed and closed: its failure is known before the wait.
        for (FileWritingPath check;;) {
            try {
                check.OpenExistingForWriting(dir.Location("a"));
                break;
            } catch (const FileIOError&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(FailureOf([&] { pool.WaitAll(); }), dir.Join("b-bad") + " 5");
    }
    ExpectWrittenAndClosed(dir, {"held", "a", "b-bad"});
    EXPECT_NE(WriteTime(dir.Path() / "b-bad"), kStored);
    EXPECT_EQ(WriteTime(dir.Path() / "a"), kStored);
}

// A window ends at its count of files (half the files in flight with threads, as one window is
// flushed while the next fills) or its bytes, whichever comes first; each volume flush goes
// through the window's first file.
TEST(FileWritingPool, WindowEndsAtItsBounds) {
    if (!FlushesByVolume()) GTEST_SKIP() << "this platform flushes each file on its own";
    struct Case {
        unsigned threads;
        size_t window;
        uint64_t bytes;
        std::vector<std::string> firsts;
    };
    const std::vector<Case> cases = {
        {0, 3, 4, {"f0", "f3"}},
        {2, 4, 4, {"f0", "f2", "f4"}},
        {0, 64, uint64_t{20} << 20, {"f0", "f2", "f4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        TempDir dir;
        std::vector<std::string> flushes;
        volumeFlushes = &flushes;
        const std::vector<std::string> names = {"f0", "f1", "f2", "f3", "f4"};
        FileWritingPool pool(c.threads, c.window, &FileWritingPool::FlushFile, &CountedVolumeFlush);
        HandOver(pool, dir, names, c.bytes);
        pool.WaitAll();
        EXPECT_EQ(flushes, c.firsts);
        ExpectWrittenAndClosed(dir, names);
        EXPECT_EQ(WriteTime(dir.Path() / "f4"), kStored);
    }
}

}  // namespace
