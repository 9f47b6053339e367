/*
 * Checks what ArchiveWriter accepts, what it stores for a folder tree, and how it behaves when the
 * tree fails or changes under it. The tests build a tree under "src" in a temporary directory, run
 * AddTree into "archive" beside it, then read the records back with Names or Contents, or compare
 * counts, failures and reports. A run on one thread serves as the reference for runs that read
 * ahead on several threads. Progress and report callbacks double as hooks, so that files can be
 * changed or removed at a known point of the walk.
 */
#include "archive/archive_writer.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>

#include "archive/archive_options.h"
#include "archive/entry_report.h"
#include "archive/parallel_tree_reader.h"
#include "archive/progress.h"
#include "archive/record_reader.h"
#include "fs/file_errors.h"
#include "support/bytes.h"
#include "support/memory_reader.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Thread counts of the tree's reading: on the calling thread, and ahead on few and many.
constexpr unsigned kThreadCounts[] = {1, 2, 16};

ArchiveOptions WithThreads(unsigned threads) {
    ArchiveOptions options;
    options.streams.threads = threads;
    return options;
}

// Writes a plain archive with the given additions and returns its bytes.
template <typename Add>
std::string PlainArchive(const TempDir& dir, bool wideLengths, Add add,
                         const ArchiveOptions& options = ArchiveWriter::DefaultOptions()) {
    // The archive lies beside "src", not in it, so a tree being added does not pick up its own
    // output. Repeated calls with one directory use the same path.
    const FileLocation location = dir.Location("archive");
    {
        // The block ends the writer and the file before the bytes are read back. Finish has to
        // come before Close, since it completes the record stream.
        WindowsPlatform::FileWritingPath file(location);
        ArchiveWriter writer(file, true, wideLengths, false, options);
        add(writer);
        writer.Finish();
        file.Close();
    }
    return ReadFileBytes(dir.Path() / "archive");
}

std::vector<std::string> Names(const std::string& stream) {
    MemoryReader reader(stream);
    RecordHeader header;
    std::vector<std::string> names;
    // The loop ends when ReadRecordHeader returns false instead of a further header.
    while (ReadRecordHeader(reader, header)) {
        names.push_back(Str(header.name));
        // A record's data follows its header directly, so it must be read past before the next
        // header can be parsed. Directories have none, so their length field is not used as a
        // size.
        std::string skip(header.IsDirectory() ? 0 : header.length, '\0');
        reader.ReadExactly(reinterpret_cast<uint8_t*>(skip.data()),
                           reinterpret_cast<uint8_t*>(skip.data()) + skip.size());
    }
    return names;
}

// Every record's name with its data.
std::map<std::string, std::string> Contents(const std::string& stream) {
    MemoryReader reader(stream);
    RecordHeader header;
    std::map<std::string, std::string> contents;
    while (ReadRecordHeader(reader, header)) {
        std::string data(header.IsDirectory() ? 0 : header.length, '\0');
        reader.ReadExactly(reinterpret_cast<uint8_t*>(data.data()),
                           reinterpret_cast<uint8_t*>(data.data()) + data.size());
        // A name stored twice would keep the later data, so comparisons through this map say
        // nothing about duplicates or about the order of records.
        contents[Str(header.name)] = data;
    }
    return contents;
}

class CountingProgress : public Progress {
public:
    // Files and directories count alike, as the flag is ignored.
    void Entry(bool) override { ++entries; }
    void Data(uint64_t count) override { bytes += count; }
    void ArchiveRead(uint64_t) override {}
    uint64_t entries = 0;
    uint64_t bytes = 0;
};

// What AddTree did before it failed: the records and bytes it reported, and the failure's type
// and text; empty texts when it did not fail.
struct TreeOutcome {
    uint64_t entries = 0;
    uint64_t bytes = 0;
    std::string failure;
    std::string message;
};

// Runs AddTree over "src" until it ends or fails, and leaves out Finish: what matters is how far
// it got, not the archive. Exceptions not derived from DebuggableException escape and fail the
// test.
TreeOutcome AddTreeOutcome(const TempDir& dir, unsigned threads) {
    WindowsPlatform::FileWritingPath file(dir.Location("archive"));
    const ArchiveOptions options = WithThreads(threads);
    ArchiveWriter writer(file, true, false, false, options);
    CountingProgress progress;
    writer.SetProgress(&progress);
    TreeOutcome outcome;
    try {
        ArchiveWriter::AddTree(writer, dir.Location("src"), {});
    } catch (const DebuggableException& e) {
        outcome.failure = TypeName(typeid(e));
        outcome.message = Str(e.Message());
    }
    // Read after the catch, so the counts cover what was reported up to the failure.
    outcome.entries = progress.entries;
    outcome.bytes = progress.bytes;
    return outcome;
}

// The largest value of each length field is refused and the one below it accepted: 4294967294
// passes with 4-byte lengths and 4294967295 does not, while wide lengths take the latter and stop
// at the 8-byte maximum.
TEST(ArchiveWriter, LengthLimits) {
    TempDir dir;
    struct Case {
        bool wideLengths;
        uint64_t length;
        bool refused;
    } cases[] = {{false, 4294967294u, false},
                 {false, 4294967295u, true},
                 {true, 4294967295u, false},
                 {true, 0xFFFFFFFFFFFFFFFEull, false},
                 {true, 0xFFFFFFFFFFFFFFFFull, true}};
    // Each case gets its own writer, because an accepted header announces data that never follows
    // here. Since no data is written, even the huge lengths cost nothing.
    for (const auto& c : cases) {
        WindowsPlatform::FileWritingPath file(dir.Location("a"));
        ArchiveWriter writer(file, true, c.wideLengths, false);
        if (c.refused) {
            EXPECT_THROW(writer.AddFileHeader(Bytes("f"), 0, c.length),
                         ArchiveWriterFileTooBigError)
                << c.length;
        } else {
            EXPECT_NO_THROW(writer.AddFileHeader(Bytes("f"), 0, c.length)) << c.length;
        }
    }
}

TEST(ArchiveWriter, NameLimits) {
    TempDir dir;
    WindowsPlatform::FileWritingPath file(dir.Location("a"));
    ArchiveWriter writer(file, true, false, false);
    // The name's size byte counts a closing zero byte: 254 characters and the zero make 255, the
    // most one byte holds, so 255 characters are refused.
    EXPECT_NO_THROW(writer.AddFileHeader(Bytes(std::string(254, 'f')), 0, 0));
    EXPECT_THROW(writer.AddFileHeader(Bytes(std::string(255, 'f')), 0, 0), ArchiveWriterError);
    EXPECT_THROW(writer.AddFileHeader(Bytes(""), 0, 0), ArchiveWriterError);
    // A directory is stored with a "/" added, which costs one more character: 253 + 1 + 1 = 255
    // still fits, 254 does not.
    EXPECT_NO_THROW(writer.AddDirectory(Bytes(std::string(253, 'd')), 0));
    EXPECT_THROW(writer.AddDirectory(Bytes(std::string(254, 'd')), 0), ArchiveWriterError);
    EXPECT_THROW(writer.AddDirectory(Bytes(""), 0), ArchiveWriterError);
}

TEST(ArchiveWriter, TreeIsWrittenDepthFirst) {
    TempDir dir;
    fs::create_directories(dir.Path() / "src" / "sub" / "empty");
    WriteFileBytes(dir.Path() / "src" / "a.txt", "A");
    WriteFileBytes(dir.Path() / "src" / "sub" / "b.txt", "BB");
    const std::string stream = PlainArchive(dir, false, [&](ArchiveWriter& writer) {
        ArchiveWriter::AddTree(writer, dir.Location("src"), {});
    });
    const std::vector<std::string> names = Names(stream);
    // The four are "a.txt", "sub/", "sub/b.txt" and "sub/empty/"; "src" itself gets no record.
    ASSERT_EQ(names.size(), 4u);
    auto at = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    // A folder must come before what it holds, so that an extraction can create it first. The
    // order of siblings is left open.
    EXPECT_LT(at("sub/"), at("sub/b.txt"));
    EXPECT_LT(at("sub/"), at("sub/empty/"));
    // A name that is not found gives the index 4, so this asks just for presence.
    EXPECT_LT(at("a.txt"), 4);
    // The stream ends with "_" and a zero byte. The explicit length 2 is needed because a plain
    // string literal would stop at the zero.
    EXPECT_EQ(stream.substr(stream.size() - 2), std::string("_\0", 2));
}

#ifndef _WIN32
TEST(ArchiveWriter, LinkToAFileIsStoredWithItsTargetsData) {
    // Files are opened inside the folder being listed, where a link is refused: a link found
    // there is still followed, as its path would be.
    TempDir dir;
    fs::create_directories(dir.Path() / "src");
    // Lies outside the tree, so its bytes can reach the archive just through the link.
    WriteFileBytes(dir.Path() / "outside", "target");
    WriteFileBytes(dir.Path() / "src" / "own", "own");
    fs::create_symlink(dir.Path() / "outside", dir.Path() / "src" / "link");
    for (const unsigned threads : kThreadCounts) {
        const std::string stream = PlainArchive(
            dir, false,
            [&](ArchiveWriter& writer) { ArchiveWriter::AddTree(writer, dir.Location("src"), {}); },
            WithThreads(threads));
        // Comparing the whole map also shows that the link's target is not stored a second time
        // under its own name.
        const std::map<std::string, std::string> expected{{"link", "target"}, {"own", "own"}};
        EXPECT_TRUE(Contents(stream) == expected) << threads;
    }
}
#endif

TEST(ArchiveWriter, ReadingAheadWritesTheSameArchive) {
    // Many small files in several folders (more than the reading holds ahead), a folder with more
    // entries than one listing lists at once, more folders with a file each than it holds open,
    // folders nested a few deep, files of several pieces, one larger than all the reading may
    // hold ahead, and empty ones.
    TempDir dir;
    fs::create_directories(dir.Path() / "src");
    std::map<std::string, std::string> expected;
    // Writes a file and notes it as expected in one step. The folder must exist already, and its
    // own entry, with a trailing "/", is noted separately.
    auto Add = [&](const std::string& name, const std::string& data) {
        WriteFileBytes(dir.Path() / "src" / name, data);
        expected[name] = data;
    };
    for (char d = 'a'; d < 'd'; ++d) {
        const std::string folder{d};
        fs::create_directories(dir.Path() / "src" / folder);
        expected[folder + '/'] = "";
        for (int i = 0; i < 400; ++i) {
            // Sizes run from 0 to 299 and start again: files 0 and 300 are empty, file 301 holds a
            // single 'p'. Neighbours differ in size or letter, so swapped data would show.
            Add(folder + '/' + std::to_string(i), std::string(i % 300, char('a' + i % 26)));
        }
    }
    fs::create_directories(dir.Path() / "src" / "many");
    expected["many/"] = "";
    for (int i = 0; i < 300; ++i) {
        const std::string folder = "many/" + std::to_string(i);
        fs::create_directories(dir.Path() / "src" / folder);
        expected[folder + '/'] = "";
        Add(folder + "/f", std::to_string(i));
    }
    fs::create_directories(dir.Path() / "src" / "wide");
    expected["wide/"] = "";
    for (int i = 0; i < 1100; ++i) Add("wide/" + std::to_string(i), std::to_string(i % 7));
    for (const std::string a : {"n0", "n1", "n2"}) {
        for (const std::string b : {"/m0", "/m1", "/m2"}) {
            for (const std::string c : {"/k0", "/k1"}) {
                fs::create_directories(dir.Path() / "src" / (a + b + c));
                // The outer folders are noted again on each round, which does no harm in a map.
                expected[a + '/'] = expected[a + b + '/'] = expected[a + b + c + '/'] = "";
                Add(a + b + c + "/f", a + b + c);
            }
            // A file beside the subfolders of the middle level, so the walk has to deal with both
            // kinds in one folder.
            Add(a + b + "/g", b);
        }
    }
    for (int i = 0; i < 4; ++i) {
        // The sizes are 700000, 704099, 708198 and 712297, so the files end at different places
        // within a piece.
        std::string data(700000 + 4099 * i, '\0');
        // k * 7 alone would repeat every 256 bytes; k / 1000 shifts the pattern along the file and
        // i sets the files apart, so pieces that are swapped, lost or doubled change the result.
        for (size_t k = 0; k < data.size(); ++k) data[k] = static_cast<char>(k * 7 + k / 1000 + i);
        Add(std::to_string(i), data);
    }
    std::string big(ParallelTreeReader::AheadBytes(StreamSettings()) + 300000, '\0');
    for (size_t k = 0; k < big.size(); ++k) big[k] = static_cast<char>(k * 11 + k / 4093);
    Add("b/big", big);
    fs::create_directories(dir.Path() / "src" / "empty");
    expected["empty/"] = "";
    std::string first;
    for (const unsigned threads : kThreadCounts) {
        const std::string archive = PlainArchive(
            dir, false,
            [&](ArchiveWriter& writer) { ArchiveWriter::AddTree(writer, dir.Location("src"), {}); },
            WithThreads(threads));
        // The first count is 1, so the reference comes from the calling thread and is checked
        // against the files themselves. Later archives must equal it byte for byte, which covers
        // the order of records too. EXPECT_TRUE keeps megabytes of data out of a failure's text.
        if (first.empty()) {
            first = archive;
            EXPECT_TRUE(Contents(archive) == expected);
        } else {
            EXPECT_TRUE(archive == first) << threads;
        }
    }
}

TEST(ArchiveWriter, FailuresStopAtTheSamePointWithOrWithoutReadingAhead) {
    // Each flag adds one kind of trouble to the same tree, and flags can be combined. With two
    // troubles, the runs must also agree on which one is met first.
    struct Case {
        const char* what;
        bool longName, pipe, danglingLink, loop, unholdableName;
    } cases[] = {
        {"a name too long for a record", true, false, false, false, false},
#ifndef _WIN32
        {"a pipe", false, true, false, false, false},
        {"a link to nothing", false, false, true, false, false},
        {"a name too long and a pipe", true, true, false, false, false},
        {"a link to a folder above it", false, false, false, true, false},
        // Its listing fails there: listed ahead, the failure waits for the walk to reach it.
        {"a name Windows cannot hold in one of several folders", false, false, false, false, true},
#endif
    };
    for (const Case& c : cases) {
        TempDir dir;
        fs::create_directories(dir.Path() / "src");
        // The sizes go from 0 to 39000 bytes, 780000 in all, so the byte count as well as the
        // entry count tells where a run stopped.
        for (int i = 0; i < 40; ++i) {
            WriteFileBytes(dir.Path() / "src" / std::to_string(i), std::string(i * 1000, 'x'));
        }
        if (c.longName) {
            // The folder's name fits, but "file" in it does not: 250 + 1 + 4 = 255 characters, one
            // over the limit. The folder is therefore stored before the failure comes.
            const fs::path folder = dir.Path() / "src" / std::string(250, 'n');
            fs::create_directories(folder);
            WriteFileBytes(folder / "file", "data");
        }
#ifndef _WIN32
        if (c.pipe) {
            // Nobody writes to the pipe, so an ordinary blocking open for reading would hang the
            // test instead of failing.
            ASSERT_EQ(mkfifo((dir.Path() / "src" / "pipe").c_str(), 0600), 0);
        }
        if (c.danglingLink) fs::create_symlink(dir.Path() / "missing", dir.Path() / "src" / "link");
        if (c.loop) {
            fs::create_directories(dir.Path() / "src" / "a");
            // ".." is taken relative to "a", so the link leads back to "src" and following it
            // would never end.
            fs::create_directory_symlink("..", dir.Path() / "src" / "a" / "up");
        }
        if (c.unholdableName) {
            // Six folders of 30 files give the reading ahead something to list while the walk is
            // still in an earlier one.
            for (int i = 0; i < 6; ++i) {
                const fs::path folder = dir.Path() / "src" / ("s" + std::to_string(i));
                fs::create_directories(folder);
                for (int k = 0; k < 30; ++k) WriteFileBytes(folder / std::to_string(k), "s");
            }
            // POSIX allows "*" in a file name and Windows does not, so the file can be made here
            // but not be named in Windows terms.
            WriteFileBytes(dir.Path() / "src" / "s4" / "a*b", "s");
        }
#endif
        const TreeOutcome direct = AddTreeOutcome(dir, 1);
        // Without this check, runs that all succeed would agree with each other and the case would
        // prove nothing.
        EXPECT_FALSE(direct.failure.empty()) << c.what;
        for (const unsigned threads : kThreadCounts) {
            // The directory stays the same for each run, so messages that contain paths can be
            // compared whole. The count 1 comes up again here, which also shows that the reference
            // repeats.
            const TreeOutcome ahead = AddTreeOutcome(dir, threads);
            EXPECT_EQ(ahead.failure, direct.failure) << c.what << threads;
            EXPECT_EQ(ahead.message, direct.message) << c.what << threads;
            EXPECT_EQ(ahead.entries, direct.entries) << c.what << threads;
            EXPECT_EQ(ahead.bytes, direct.bytes) << c.what << threads;
        }
        if (c.loop) {
            // Never entered: the failure names the link.
            EXPECT_EQ(direct.failure, "class FileIOError");
            EXPECT_NE(direct.message.find(dir.Join("src") + "/a/up\" : \"Windows Error 0x781%"),
                      std::string::npos)
                << direct.message;
        }
    }
}

// Every warning an AddTree gave, one line each as "kind name".
class RecordingReport : public EntryReport {
public:
    void Done(ConstByteRange name) override {
        // The hook is emptied before it is called, so it runs once even if it leads to another
        // Done.
        if (onFirstDone) std::exchange(onFirstDone, nullptr)(Str(name));
    }
    void Kept(ConstByteRange) override {}
    // The exception is dropped: the tests compare the kind of warning and the name.
    void Skipped(ConstByteRange name, const std::exception&) override { Add("skipped", name); }
    void Padded(ConstByteRange name, const std::exception&) override { Add("padded", name); }
    void Changed(ConstByteRange name) override { Add("changed", name); }
    void Vanished(ConstByteRange name) override { Add("vanished", name); }
    std::vector<std::string> lines;
    // Runs when the first entry is stored, with its stored name.
    std::function<void(const std::string&)> onFirstDone;

private:
    // The inner brackets are needed: they make a std::string first, where kind + " " would add two
    // pointers and not compile. A line reads "changed f".
    void Add(const char* kind, ConstByteRange name) { lines.push_back(kind + (" " + Str(name))); }
};

#ifndef _WIN32
// Runs once, when the first piece of file data reaches the archive.
class FirstDataHook : public Progress {
public:
    explicit FirstDataHook(std::function<void()> action) : action(std::move(action)) {}
    void Entry(bool) override {}
    void Data(uint64_t) override {
        // Emptied before the call, so later pieces find no action and pass by.
        if (action) std::exchange(action, nullptr)();
    }
    void ArchiveRead(uint64_t) override {}

private:
    std::function<void()> action;
};

// Changed by another program while it is read (here through POSIX calls: Windows keeps every
// writer out of a file this program reads): the read pieces are no copy of any one state of it.
TEST(ArchiveWriter, FileThatChangesWhileItIsRead) {
    constexpr size_t kPiece = 256 * 1024;
    // 529288 bytes, read as two full pieces and one of 5000. The hook runs after the first piece,
    // so bytes from 262144 on are read after the change.
    std::string original(2 * kPiece + 5000, '\0');
    for (size_t k = 0; k < original.size(); ++k) original[k] = static_cast<char>(k * 13 + k / 977);
    // As long as the original, so the size cannot give the change away.
    const std::string rewritten(original.size(), 'n');
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool changed;
        // For "shrinks", the file is cut to 262244 bytes: those are stored as they were, and the
        // 267044 bytes that are gone are filled with zeros up to the announced length.
        std::string stored;  // with the change reported
    } cases[] = {
        {"grows",
         [](const fs::path& f) { std::ofstream(f, std::ios::binary | std::ios::app) << "more"; },
         true, original},
        {"shrinks", [&](const fs::path& f) { fs::resize_file(f, kPiece + 100); }, true,
         original.substr(0, kPiece + 100) + std::string(kPiece - 100 + 5000, '\0')},
        // A program that keeps the times as they were: only the change time tells.
        {"rewritten with its last-write time set back",
         [&](const fs::path& f) {
             struct stat before;
             ASSERT_EQ(stat(f.c_str(), &before), 0);
             // File times advance in coarse ticks; without the wait the new change time could
             // equal the old one.
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             const int fd = open(f.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             // Overwrites in place, so the file keeps its identity and its size.
             ASSERT_EQ(pwrite(fd, rewritten.data(), rewritten.size(), 0),
                       static_cast<ssize_t>(rewritten.size()));
             const timespec times[2] = {before.st_atim, before.st_mtim};
             // Must follow the write, which would set the last-write time anew. The call cannot
             // set the change time and itself moves it on.
             ASSERT_EQ(futimens(fd, times), 0);
             close(fd);
         },
         true, original.substr(0, kPiece) + rewritten.substr(kPiece)},
        // Reading changes only its last-access time, which was a day old.
        {"only read", [](const fs::path& f) { (void)ReadFileBytes(f); }, false, original},
    };
    for (const Case& c : cases) {
        for (const bool warnings : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (warnings ? ", with warnings" : ""));
            TempDir dir;
            fs::create_directories(dir.Path() / "src");
            const fs::path f = dir.Path() / "src" / "f";
            WriteFileBytes(f, original);
            // Many Linux mounts renew an access time just when it is over a day old or not later
            // than the last write. Two days back makes sure reading can move it, and UTIME_OMIT
            // leaves the last-write time alone.
            const timespec old[2] = {{time(nullptr) - 2 * 86400, 0}, {0, UTIME_OMIT}};
            ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), old, 0), 0);
            ArchiveOptions options;
            options.treeWarnings = warnings;
            RecordingReport report;
            options.report = &report;
            FirstDataHook hook([&] { c.change(f); });
            std::string stream;
            try {
                // Called at once, so that the writer and the file are gone when the checks begin.
                // If AddTree throws, stream stays empty.
                stream = [&] {
                    const FileLocation location = dir.Location("archive");
                    WindowsPlatform::FileWritingPath file(location);
                    ArchiveWriter writer(file, true, false, false, options);
                    writer.SetProgress(&hook);  // one thread: the change comes between two pieces
                    ArchiveWriter::AddTree(writer, dir.Location("src"), {});
                    writer.Finish();
                    file.Close();
                    return ReadFileBytes(dir.Path() / "archive");
                }();
            } catch (const FileChangedError& e) {
                // A changed file ends the run when warnings are off. With them on, or with a file
                // that was merely read, the exception itself is the error.
                EXPECT_TRUE(c.changed && !warnings);
                EXPECT_EQ(Str(e.LocationText()), dir.Join("src") + "\\f");
                EXPECT_NE(Str(e.Message()).find("changed while it was read"), std::string::npos);
                // There is no finished archive to look at in this case.
                continue;
            }
            // Reached without an exception, so a change that went unnoticed with warnings off
            // fails here.
            EXPECT_TRUE(!c.changed || warnings);
            EXPECT_EQ(report.lines, c.changed ? std::vector<std::string>{"changed f"}
                                              : std::vector<std::string>{});
            // The record keeps the length it was begun with.
            EXPECT_TRUE(Contents(stream) == (std::map<std::string, std::string>{{"f", c.stored}}));
        }
    }
}
#endif

// Listed, then gone before its turn (another program deleted it): left out, and reported as
// gone with treeWarnings.
TEST(ArchiveWriter, EntriesGoneBeforeTheirTurn) {
    for (const bool warnings : {false, true}) {
        SCOPED_TRACE(warnings ? "with warnings" : "without");
        TempDir dir;
        const fs::path src = dir.Path() / "src";
        fs::create_directories(src / "d");
        WriteFileBytes(src / "d" / "in", "in");
        for (const char* name : {"a", "b", "c"}) WriteFileBytes(src / name, name);
        ArchiveOptions options;
        options.treeWarnings = warnings;
        RecordingReport report;
        options.report = &report;
        // Once the first entry is stored, every other one goes.
        std::vector<std::string> gone;
        report.onFirstDone = [&](const std::string& stored) {
            for (const std::string name : {"a", "b", "c", "d"}) {
                // A folder is reported with its "/", so both spellings are compared: "d/" keeps d
                // and removes a, b and c.
                if (stored != name && stored != name + "/") {
                    fs::remove_all(src / name);
                    gone.push_back("vanished " + name);
                }
            }
        };
        std::string stream;
        {
            WindowsPlatform::FileWritingPath file(dir.Location("archive"));
            // One thread: the listing goes on after the first entry is written.
            ArchiveWriter writer(file, true, false, false, options);
            ArchiveWriter::AddTree(writer, dir.Location("src"), {});
            writer.Finish();
            file.Close();
            stream = ReadFileBytes(dir.Path() / "archive");
        }
        // Three of the four names must have gone, which also proves that the hook ran.
        ASSERT_EQ(gone.size(), 3u);
        // Reports come in the listing's order, while gone was filled alphabetically.
        std::sort(report.lines.begin(), report.lines.end());
        EXPECT_EQ(report.lines, warnings ? gone : std::vector<std::string>{});
        const std::vector<std::string> names = Names(stream);
        ASSERT_FALSE(names.empty());
        // Which entry is first depends on the file system. The first letter stands for it, so "d/"
        // and "d/in" count as the same one.
        for (const std::string& name : names) EXPECT_EQ(name.substr(0, 1), names[0].substr(0, 1));
    }
}

#ifndef _WIN32
// Folders listed ahead of the walk and removed before its turn comes are left out as they are
// when the walk lists them itself: gone, with treeWarnings reported, nothing of them stored.
TEST(ArchiveWriter, FoldersGoneAfterTheyWereListedAhead) {
    for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE(threads);
        TempDir dir;
        const fs::path src = dir.Path() / "src";
        const std::vector<std::string> folders = {"a", "b", "c", "d", "e"};
        for (const std::string& folder : folders) {
            fs::create_directories(src / folder / "in");
            for (int k = 0; k < 20; ++k) WriteFileBytes(src / folder / std::to_string(k), folder);
            WriteFileBytes(src / folder / "in" / "f", folder);
        }
        ArchiveOptions options = WithThreads(threads);
        options.treeWarnings = true;
        // At the first file of the first folder entered, once the folders after it have had
        // time to be listed ahead, every other folder goes.
        std::string kept;
        ParallelTreeReader reader(options, [&](const FileItem& item) {
            // An empty kept marks the first call; later calls change nothing.
            if (kept.empty()) {
                // Takes the character after "src" and its separator: a path ending in "src/c/7"
                // gives "c". This relies on folder names of one letter.
                kept = Str(item.Location().Text()).substr(src.string().size() + 1, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                for (const std::string& folder : folders) {
                    if (folder != kept) fs::remove_all(src / folder);
                }
            }
            return false;
        });
        // Each step as its kind's number (0 folder, 1 file, 7 gone) and its name.
        std::vector<std::string> steps;
        reader.ReadTree(dir.Location("src"), {}, [&](TreeStep& step) {
            // Data steps are left out, so the comparison does not depend on how files are cut into
            // pieces.
            if (step.kind == TreeStep::Kind::Data) return;
            steps.push_back(std::to_string(static_cast<int>(step.kind)) + " " + Str(step.name));
        });
        // If c is kept, this gives "0 c", "1 c/0" to "1 c/19", "0 c/in", "1 c/in/f" and four lines
        // such as "7 a", 27 in all. Folder names in steps have no trailing "/", unlike stored
        // names.
        std::vector<std::string> expected = {"0 " + kept};
        for (int k = 0; k < 20; ++k) expected.push_back("1 " + kept + "/" + std::to_string(k));
        expected.push_back("0 " + kept + "/in");
        expected.push_back("1 " + kept + "/in/f");
        for (const std::string& folder : folders) {
            // One step for a removed folder and none for its files, even where they were listed
            // ahead.
            if (folder != kept) expected.push_back("7 " + folder);
        }
        // The walk's order within each folder is the file system's.
        std::sort(steps.begin(), steps.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(steps, expected);
    }
}
#endif

TEST(ArchiveWriter, MissingItemIsRefused) {
    TempDir dir;
    WindowsPlatform::FileWritingPath file(dir.Location("a"));
    ArchiveWriter writer(file, true, false, false);
    // The stored name "m" is valid, so the refusal must come from the item and be of its error
    // type, not the writer's.
    EXPECT_THROW(writer.AddItem(dir.Location("missing"), Bytes("m"), 0), FileItemError);
}

}  // namespace
