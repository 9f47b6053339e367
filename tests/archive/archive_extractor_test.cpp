#include "archive/archive_extractor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "archive/record_writer.h"
#include "errors/format_error.h"
#include "fs/file_errors.h"
#include "streams/compressed_file.h"
#include "support/bytes.h"
#include "support/memory_reader.h"
#include "support/memory_sink.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string Record(const std::string& name, const std::string& data,
                   Time time = 981173107000000) {
    MemorySink sink;
    WriteRecordHeader(sink, Bytes(name), time, data.size());
    return sink.data + data;
}

const std::string kEnd("_\0", 2);

// False where the platform cannot make one (wine reports success and makes nothing).
bool MadeSymlink(const fs::path& to, const fs::path& link) {
    std::error_code error;
    fs::create_symlink(to, link, error);
    return !error && fs::is_symlink(fs::symlink_status(link, error));
}

TEST(ArchiveExtractor, PlainArchiveWithADirectoryFirst) {
    TempDir dir;
    MemoryReader reader(Record("d/", "") + Record("d/f", "data") + kEnd + "ignored");
    ExtractRecords(reader, dir.Location(""), 0);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "d" / "f"), "data");
    const auto stamp = fs::last_write_time(dir.Path() / "d" / "f");
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::file_clock::to_sys(stamp).time_since_epoch());
    EXPECT_EQ(seconds.count(), 981173106);  // stored 04:05:07, cut to the even second
}

TEST(ArchiveExtractor, UnreadableTimeLeavesTheTimeOfWriting) {
    TempDir dir;
    std::string record = Record("f", "data");
    const size_t time = record.find("Sat");
    ASSERT_NE(time, std::string::npos);
    record.replace(time, 3, "???");
    const auto before = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    MemoryReader reader(record + kEnd);
    ExtractRecords(reader, dir.Location(""), 0);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "f"), "data");
    EXPECT_GT(fs::last_write_time(dir.Path() / "f"), before);
}

// Links standing below the target are never followed: the entry fails naming the link, and
// nothing appears outside the target. The target itself may be a link.
TEST(ArchiveExtractor, LinksBelowTheTargetAreRefused) {
    struct Case {
        const char* label;
        const char* link;     // below t, made a link to ../outside (plus `to` below outside)
        const char* to;
        std::string archive;  // records before the end marker
        const char* refused;  // the link named in the error
    };
    const Case cases[] = {
        {"directory link on the way", "link", "", Record("link/x", "data"), "link"},
        {"directory link as a directory record", "link", "", Record("link/sub/", ""), "link"},
        {"directory link deeper down", "d/link", "", Record("d/", "") + Record("d/link/x", "data"),
         "d\\link"},
        {"file link replaced", "f", "/f", Record("f", "data"), "f"},
        {"dangling link", "g", "/new", Record("g", "data"), "g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        fs::create_directories(dir.Path() / "t" / "d");
        fs::create_directory(dir.Path() / "outside");
        WriteFileBytes(dir.Path() / "outside" / "f", "kept");
        const fs::path link = dir.Path() / "t" / c.link;
        const fs::path to = fs::path(std::string(link.parent_path() == dir.Path() / "t" ? "../outside"
                                                                                      : "../../outside") +
                                     c.to);
        if (!MadeSymlink(to, link)) GTEST_SKIP() << "no symbolic links here";
        MemoryReader reader(c.archive + kEnd);
        try {
            ExtractRecords(reader, dir.Location("t"), 0);
            ADD_FAILURE() << "extracted through the link";
        } catch (const FileIOError& e) {
            EXPECT_EQ(e.Code(), 1921u);
            const std::string where(reinterpret_cast<const char*>(e.LocationText().begin),
                                    e.LocationText().Length());
            EXPECT_EQ(where, dir.Join("t") + "\\" + c.refused);
        }
        std::set<std::string> outside;
        for (const auto& item : fs::directory_iterator(dir.Path() / "outside")) {
            outside.insert(item.path().filename().string());
        }
        EXPECT_EQ(outside, std::set<std::string>{"f"});
        EXPECT_EQ(ReadFileBytes(dir.Path() / "outside" / "f"), "kept");
    }
}

TEST(ArchiveExtractor, TargetMayBeALink) {
    TempDir dir;
    fs::create_directory(dir.Path() / "real");
    if (!MadeSymlink("real", dir.Path() / "t")) GTEST_SKIP() << "no symbolic links here";
    MemoryReader reader(Record("d/", "") + Record("d/f", "data") + kEnd);
    ExtractRecords(reader, dir.Location("t"), 0);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "real" / "d" / "f"), "data");
}

// A file with other hard links is replaced, not cut: the other names keep their bytes, both
// a name outside the target and another entry of the same archive.
TEST(ArchiveExtractor, HardLinkedFilesAreReplacedNotWrittenThrough) {
    TempDir dir;
    fs::create_directory(dir.Path() / "t");
    WriteFileBytes(dir.Path() / "outside", "kept");
    WriteFileBytes(dir.Path() / "t" / "a", "old");
    std::error_code error;
    fs::create_hard_link(dir.Path() / "outside", dir.Path() / "t" / "f", error);
    if (!error) fs::create_hard_link(dir.Path() / "t" / "a", dir.Path() / "t" / "b", error);
    if (error || fs::hard_link_count(dir.Path() / "outside") != 2) GTEST_SKIP() << "no hard links here";
    MemoryReader reader(Record("f", "new f") + Record("a", "new a") + Record("b", "new b") + kEnd);
    ExtractRecords(reader, dir.Location("t"), 0);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "outside"), "kept");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "t" / "f"), "new f");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "t" / "a"), "new a");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "t" / "b"), "new b");
    EXPECT_EQ(fs::hard_link_count(dir.Path() / "t" / "f"), 1u);
    EXPECT_NE(fs::last_write_time(dir.Path() / "outside"), fs::last_write_time(dir.Path() / "t" / "f"));
}

// Times no file time holds are not set: the file keeps the time of its writing.
TEST(ArchiveExtractor, TimesOutsideTheFileTimeRangeAreNotSet) {
    const struct {
        Time time;
        const char* text;
    } cases[] = {
        {-62135596800000000, "Mon, 01 Jan 0001 00:00:00 +0000"},
        {-11644473600000000 - 2000000, "Sun, 31 Dec 1600 23:59:58 +0000"},
    };
    for (const auto& c : cases) {
        const Time time = c.time;
        TempDir dir;
        const auto before = fs::file_time_type::clock::now() - std::chrono::minutes(1);
        const std::string record = Record("f", "data", time);
        ASSERT_NE(record.find(c.text), std::string::npos) << record;
        MemoryReader reader(record + kEnd);
        ExtractRecords(reader, dir.Location(""), 0);
        const auto written = fs::last_write_time(dir.Path() / "f");
        EXPECT_GT(written, before) << time;
        EXPECT_LT(written, fs::file_time_type::clock::now() + std::chrono::minutes(1)) << time;
    }
}

TEST(ArchiveExtractor, FailuresOfTheStream) {
    TempDir dir;
    const FileLocation target = dir.Location("");
    {
        MemoryReader shortFile(kEnd);
        EXPECT_THROW(ExtractRecords(shortFile, target, 0), NoMoreData);
    }
    {
        std::string stream = Record("f", "x") + kEnd;
        stream[0] = 'X';
        MemoryReader badMark(stream);
        EXPECT_THROW(ExtractRecords(badMark, target, 0), FormatError);
    }
    {
        const std::string cut = Record("cut", "0123456789");
        MemoryReader reader(cut.substr(0, cut.size() - 4));
        EXPECT_THROW(ExtractRecords(reader, target, 0), NoMoreData);
        EXPECT_EQ(ReadFileBytes(dir.Path() / "cut"), "012345");
    }
}

TEST(ArchiveExtractor, ByteLimitStopsAContainer) {
    TempDir dir;
    const FileLocation archive = dir.Location("c");
    {
        WindowsPlatform::FileWritingPath file(archive);
        CompressedFileWriter writer;
        DataReceiver& sink = writer.SetFile(file, 0);
        sink.Start();
        const std::string content = Record("big", std::string(100000, 'b')) + kEnd;
        sink.Receive(Bytes(content).begin, Bytes(content).end);
        sink.Finish();
        file.Close();
    }
    fs::create_directory(dir.Path() / "t");
    const FileLocation target = dir.Location("t");
    EXPECT_THROW(ExtractArchive(archive, target, 5000), UntrustedByteLimitExceeded);
    EXPECT_NO_THROW(ExtractArchive(archive, target, 0));
    EXPECT_EQ(fs::file_size(dir.Path() / "t" / "big"), 100000u);
}

}  // namespace
