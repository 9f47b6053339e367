#include "archive/archive_extractor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/name_filter.h"
#include "archive/progress.h"
#include "archive/record_writer.h"
#include "errors/format_error.h"
#include "fs/file_errors.h"
#include "platform/win32.h"
#include "streams/compressed_file.h"
#include "support/bytes.h"
#include "support/memory_reader.h"
#include "support/memory_sink.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string Record(const std::string& name, const std::string& data, Time time = 981173107000000) {
    MemorySink sink;
    WriteRecordHeader(sink, Bytes(name), time, data.size());
    return sink.data + data;
}

const std::string kEnd("_\0", 2);

std::string Numbered(const char* prefix, long number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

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
        const char* link;  // below t, made a link to ../outside (plus `to` below outside)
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
        const fs::path to = fs::path(
            std::string(link.parent_path() == dir.Path() / "t" ? "../outside" : "../../outside") +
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

// A local writer keeps swapping a folder below the target for a link to a folder outside while
// files are extracted into it and into a second folder, in turn, so that each file enters its
// folder anew. No write ever lands outside; each run succeeds or fails with a file error, and
// what it wrote holds the archive's bytes.
TEST(ArchiveExtractor, FolderSwappedForALinkNeverRedirectsWrites) {
    if (!kOpensInsideFolders)
        GTEST_SKIP() << "opened by path here: the check and the open can race";
    TempDir dir;
    fs::create_directory(dir.Path() / "outside");
    if (!MadeSymlink("outside", dir.Path() / "probe")) GTEST_SKIP() << "no symbolic links here";
    constexpr int kRounds = 8;
    constexpr int kFiles = 300;
    std::string records = Record("d/", "") + Record("e/", "");
    for (int i = 0; i < kFiles; ++i) {
        records += Record(Numbered("d/f", i), Numbered("d", i));
        records += Record(Numbered("e/f", i), Numbered("e", i));
    }
    records += kEnd;

    std::atomic<int> round{-1};
    std::atomic<bool> stop{false};
    std::atomic<long> flips{0};
    std::thread flipper;
    try {
        flipper = std::thread([&] {
            const std::string outside = dir.Join("outside");
            while (!stop.load()) {
                const std::string d = dir.Join(Numbered("t", round.load())) + "/d";
                const std::string away = d + "-away";
                // A full swap and back, so that d is in place whenever the loop stops.
                if (std::rename(d.c_str(), away.c_str()) == 0) {
                    std::error_code ignored;  // the extraction may make d anew meanwhile
                    fs::create_directory_symlink(outside, d, ignored);
                    if (fs::is_symlink(fs::symlink_status(d, ignored))) fs::remove(d, ignored);
                    std::rename(away.c_str(), d.c_str());
                }
                flips.fetch_add(1);
            }
        });
    } catch (const std::system_error&) {
        GTEST_SKIP() << "no thread to swap the folder: the system refuses one";
    }
    int failed = 0;
    for (int r = 0; r < kRounds; ++r) {
        const fs::path target = dir.Path() / (Numbered("t", r));
        fs::create_directories(target / "d");
        round.store(r);
        const long before = flips.load();
        while (flips.load() < before + 2) std::this_thread::yield();  // the swaps are under way
        MemoryReader reader(records);
        try {
            ExtractRecords(reader, dir.Location(Numbered("t", r)), 0);
        } catch (const FileIOError&) {
            ++failed;  // a link or a missing folder met on the way
        }
    }
    stop.store(true);
    flipper.join();
    EXPECT_TRUE(fs::is_empty(dir.Path() / "outside"));
    for (int r = 0; r < kRounds; ++r) {
        for (const std::string folder : {"d", "d-away", "e"}) {
            const fs::path path = dir.Path() / (Numbered("t", r)) / folder;
            if (!fs::is_directory(fs::symlink_status(path))) continue;
            for (const auto& item : fs::directory_iterator(path)) {
                const std::string name = item.path().filename().string();
                EXPECT_EQ(ReadFileBytes(item.path()), folder.substr(0, 1) + name.substr(1))
                    << item.path();
            }
        }
    }
    RecordProperty("failed_rounds", failed);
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
    if (error || fs::hard_link_count(dir.Path() / "outside") != 2)
        GTEST_SKIP() << "no hard links here";
    MemoryReader reader(Record("f", "new f") + Record("a", "new a") + Record("b", "new b") + kEnd);
    ExtractRecords(reader, dir.Location("t"), 0);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "outside"), "kept");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "t" / "f"), "new f");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "t" / "a"), "new a");
    EXPECT_EQ(ReadFileBytes(dir.Path() / "t" / "b"), "new b");
    EXPECT_EQ(fs::hard_link_count(dir.Path() / "t" / "f"), 1u);
    EXPECT_NE(fs::last_write_time(dir.Path() / "outside"),
              fs::last_write_time(dir.Path() / "t" / "f"));
}

bool IsReadOnly(const fs::path& path) {
    return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// Where asked, an existing read-only file is replaced, after the checks or in place, and is
// read-only again; another name of it keeps its bytes and its mark. Unasked, it is refused.
TEST(ArchiveExtractor, ReadOnlyFilesReplacedWhereAsked) {
    for (const ExistingFiles existing :
         {ExistingFiles::ReplaceAfterChecks, ExistingFiles::Overwrite}) {
        for (const bool replace : {false, true}) {
            for (const unsigned threads : {1u, 4u}) {
                SCOPED_TRACE(testing::Message()
                             << "overwrite " << (existing == ExistingFiles::Overwrite)
                             << ", replace " << replace << ", threads " << threads);
                TempDir dir;
                const fs::path ro = dir.Path() / "t" / "ro";
                fs::create_directory(dir.Path() / "t");
                WriteFileBytes(ro, "old");
                WriteFileBytes(dir.Path() / "t" / "linked", "old");
                std::error_code error;
                fs::create_hard_link(dir.Path() / "t" / "linked", dir.Path() / "other", error);
                const bool linked = !error && fs::hard_link_count(dir.Path() / "other") == 2;
                for (const fs::path& path : {ro, dir.Path() / "t" / "linked"}) {
                    fs::permissions(
                        path,
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
                }
                ArchiveOptions options;
                options.existing = existing;
                options.replaceReadOnly = replace;
                options.streams.threads = threads;
                MemoryReader reader(Record("ro", "new") + Record("linked", "new linked") +
                                    Record("z", "z") + kEnd);
                if (!replace) {
                    // Wine's server, run as root, writes past the mark.
                    const HANDLE probe =
                        CreateFileW(dir.Location("t/ro").ToWide(259).Begin(), GENERIC_WRITE, 0,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                    if (probe != INVALID_HANDLE_VALUE) {
                        CloseHandle(probe);
                        continue;
                    }
                    EXPECT_THROW(ExtractRecords(reader, dir.Location("t"), 0, options),
                                 FilePermissionError);
                    EXPECT_EQ(ReadFileBytes(ro), "old");
                    EXPECT_FALSE(fs::exists(dir.Path() / "t" / "z"));
                    continue;
                }
                ExtractRecords(reader, dir.Location("t"), 0, options);
                EXPECT_EQ(ReadFileBytes(ro), "new");
                EXPECT_TRUE(IsReadOnly(ro));
                EXPECT_EQ(ReadFileBytes(dir.Path() / "t" / "linked"), "new linked");
                EXPECT_TRUE(IsReadOnly(dir.Path() / "t" / "linked"));
                if (linked) {
                    EXPECT_EQ(ReadFileBytes(dir.Path() / "other"), "old");
                    EXPECT_TRUE(IsReadOnly(dir.Path() / "other"));
                }
                EXPECT_EQ(ReadFileBytes(dir.Path() / "t" / "z"), "z");
                std::set<std::string> names;
                for (const auto& entry : fs::directory_iterator(dir.Path() / "t"))
                    names.insert(entry.path().filename().string());
                EXPECT_EQ(names, (std::set<std::string>{"linked", "ro", "z"}));
            }
        }
    }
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

// Counts what the progress hears, and on which threads.
struct CountingProgress : Progress {
    void Entry(bool folder) override { Heard(), ++(folder ? folders : files); }
    void Data(uint64_t count) override { Heard(), data += count; }
    void ArchiveRead(uint64_t count) override { Heard(), archive += count; }
    void Heard() { threads.insert(std::this_thread::get_id()); }
    std::set<std::thread::id> threads;
    uint64_t files = 0, folders = 0, data = 0, archive = 0;
};

// A container is inflated ahead on a thread of its own; the progress still hears everything on
// the extracting thread, every data byte and every archive byte.
TEST(ArchiveExtractor, ProgressHearsAllOnTheCallingThread) {
    std::mt19937 random(7);
    std::string big(3 << 20, '\0');
    for (char& c : big) c = static_cast<char>(random() % 16);
    const std::string stream = Record("d/", "") + Record("d/small", "abc") + Record("big", big) +
                               Record("empty", "") + kEnd;
    TempDir dir;
    {
        WindowsPlatform::FileWritingPath file(dir.Location("c"));
        CompressedFileWriter writer;
        DataReceiver& sink = writer.SetFile(file, 0);
        sink.Start();
        sink.Receive(Bytes(stream).begin, Bytes(stream).end);
        sink.Finish();
        file.Close();
    }
    fs::create_directory(dir.Path() / "t");
    CountingProgress progress;
    ArchiveOptions options;
    options.progress = &progress;
    options.streams.threads = 4;
    ExtractArchive(dir.Location("c"), dir.Location("t"), 0, options);
    EXPECT_EQ(progress.threads, std::set<std::thread::id>{std::this_thread::get_id()});
    EXPECT_EQ(progress.folders, 1u);
    EXPECT_EQ(progress.files, 3u);
    EXPECT_EQ(progress.data, big.size() + 3);
    EXPECT_EQ(progress.archive, fs::file_size(dir.Path() / "c"));
    EXPECT_TRUE(ReadFileBytes(dir.Path() / "t" / "big") == big);
}

// Only what the names select is extracted and counted, with the folders above it; the rest is
// still read and checked, so damage after the selected entries fails the run.
TEST(ArchiveExtractor, SelectedEntriesOnly) {
    const std::string records = Record("a/", "") + Record("a/b/", "") + Record("a/b/f", "chosen") +
                                Record("a/g", "other") + Record("h", "zz");
    NameFilter filter(NameMatching{false, false});
    filter.AddName(Bytes("a/b/f"));
    CountingProgress progress;
    ArchiveOptions options;
    options.filter = &filter;
    options.progress = &progress;
    TempDir dir;
    MemoryReader reader(records + kEnd);
    ExtractRecords(reader, dir.Location(""), 0, options);
    EXPECT_EQ(ReadFileBytes(dir.Path() / "a" / "b" / "f"), "chosen");
    EXPECT_FALSE(fs::exists(dir.Path() / "a" / "g"));
    EXPECT_FALSE(fs::exists(dir.Path() / "h"));
    EXPECT_EQ(progress.files, 1u);
    EXPECT_EQ(progress.folders, 0u);
    EXPECT_EQ(progress.data, 6u);
    EXPECT_EQ(progress.archive, records.size() + kEnd.size());

    TempDir other;
    MemoryReader damaged(records + "X");
    EXPECT_THROW(ExtractRecords(damaged, other.Location(""), 0, options), FormatError);
}

}  // namespace

// What an extraction into `target` (made afresh by prepare) with that many threads left: the
// failure ("" for none), the existing files it reports kept, and every entry below target.
struct Outcome {
    std::string failure;
    uint64_t kept = 0;
    std::map<std::string, std::string> tree;  // folders end with "/"
    bool operator==(const Outcome&) const = default;
};

// Shown when two outcomes differ.
void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << "failure \"" << outcome.failure << "\", kept " << outcome.kept << ",";
    for (const auto& [name, data] : outcome.tree) *out << " " << name << "(" << data.size() << ")";
}

struct KeptProgress : Progress {
    void Entry(bool) override {}
    void Data(uint64_t) override {}
    void ArchiveRead(uint64_t) override {}
    void ExtractionFailed(uint64_t count, bool) override { kept = count; }
    uint64_t kept = 0;
};

Outcome ExtractWith(const std::string& stream, const fs::path& target,
                    const std::function<void()>& prepare, unsigned threads,
                    ExistingFiles existing = ExistingFiles::ReplaceAfterChecks) {
    fs::remove_all(target);
    fs::create_directory(target);
    prepare();
    Outcome outcome;
    KeptProgress progress;
    ArchiveOptions options;
    options.progress = &progress;
    options.existing = existing;
    options.streams.threads = threads;
    MemoryReader reader(stream);
    try {
        ExtractRecords(reader, FileLocation(Bytes(target.string())), 0, options);
    } catch (const FileIOError& e) {
        outcome.failure =
            std::string(e.what()) + " " + Str(e.LocationText()) + " " + std::to_string(e.Code());
    } catch (const std::exception& e) {
        outcome.failure = e.what();
    }
    outcome.kept = progress.kept;
    for (const auto& entry : fs::recursive_directory_iterator(target)) {
        const std::string name = fs::relative(entry.path(), target).generic_string();
        if (entry.is_directory()) {
            outcome.tree[name + "/"] = "";
        } else {
            outcome.tree[name] = ReadFileBytes(entry.path());
        }
    }
    return outcome;
}

// Files are made on writer threads, several at once, yet any thread count leaves what one thread
// leaves: the same failure, at the earliest record that fails, and the same entries, none of
// those made for later records (files, folders, new versions of existing files); a name stored
// twice gets the later record, and a file's name is never taken for a folder's while in flight.
TEST(ArchiveExtractor, EveryThreadCountLeavesWhatOneThreadLeaves) {
    std::string many;
    for (int i = 0; i < 40; ++i) many += Record(Numbered("a", i), std::string(i * 37, 'a'));
    std::string later = Record("late/", "");
    for (int i = 0; i < 200; ++i) later += Record(Numbered("late/f", i), std::string(i, 'l'));
    const std::string big(3 << 20, 'b');  // in pieces
    std::string existing;                 // written beside the existing files, as new versions
    std::vector<std::string> prepared = {"blocked/", "early"};
    for (int i = 0; i < 40; ++i) {
        existing += Record(Numbered("r", i), "new");
        prepared.push_back(Numbered("r", i));
    }
    struct Case {
        const char* label;
        std::string stream;
        const char* failing;                // a name in the failure, null for none
        std::vector<std::string> prepared;  // existing files (with "old") or folders ("/")
        uint64_t kept;
    };
    const std::vector<Case> cases = {
        {"a folder where a file goes", many + Record("blocked", "x") + existing + later + kEnd,
         "blocked", prepared, 0},
        {"a folder where a large file goes, an existing file before it",
         Record("early", "new") + many + Record("blocked", big) + later + kEnd,
         "blocked",
         {"blocked/", "early"},
         1},
        {"the same name twice",
         Record("twice", big) + many + Record("twice", "later") + kEnd,
         nullptr,
         {},
         0},
        {"a file in flight where a folder goes",
         Record("x", big) + Record("x/y", "z") + kEnd,
         "x",
         {},
         0},
        {"a file in flight where a folder is made",
         many + Record("x", "file") + Record("x/", "") + kEnd,
         "x",
         {},
         0},
    };
    TempDir dir;
    const fs::path target = dir.Path() / "t";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto prepare = [&] {
            for (const std::string& name : c.prepared) {
                if (name.back() == '/') {
                    fs::create_directory(target / name.substr(0, name.size() - 1));
                } else {
                    WriteFileBytes(target / name, "old");
                }
            }
        };
        const Outcome one = ExtractWith(c.stream, target, prepare, 1);
        if (c.failing == nullptr) {
            EXPECT_EQ(one.failure, "");
            EXPECT_EQ(one.tree.at("twice"), "later");
        } else {
            EXPECT_NE(one.failure.find(c.failing), std::string::npos) << one.failure;
        }
        EXPECT_EQ(one.tree.count("late/"), 0u);
        EXPECT_EQ(one.kept, c.kept);
        for (unsigned threads : {2u, 16u}) {
            EXPECT_EQ(ExtractWith(c.stream, target, prepare, threads), one) << threads;
        }
    }
}
