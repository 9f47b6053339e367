// Damaged archives: cut at every offset and changed at random, plain and in the container. Every
// run must end in success or in one of the system's own exceptions, and nothing may be written
// outside the target directory.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "archive/archive_check.h"
#include "archive/archive_extractor.h"
#include "archive/archive_listing.h"
#include "base/debuggable_exception.h"
#include "fs/open_file.h"
#include "streams/checksum_receiver.h"
#include "streams/file_reader.h"
#include "support/memory_reader.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kTime = "Sat, 03 Feb 2001 04:05:06 +0000";
const std::string kEnd("_\0", 2);
const std::string kSignature("##SC001\0", 8);

struct Entry {
    std::string name;  // as stored, "/" between components
    std::string data;
    bool wide;  // the "1" mark with an 8-byte length
};

std::string Noise(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = static_cast<char>(random() & 0xFF);
    return out;
}

// Directories, a UTF-8 name, an 8-byte length, an empty file and some incompressible data.
const std::vector<Entry>& Entries() {
    static const std::vector<Entry> entries = {
        {"d/", "", false},
        {"d/a.txt", std::string(300, 'a') + "tail", false},
        {"b.bin", Noise(1500, 1), false},
        {"caf\xC3\xA9.txt", "UTF-8 name", false},
        {"d/e/", "", false},
        {"d/e/wide", Noise(200, 2), true},
        {"empty", "", false},
        {"last", Noise(700, 3), false},
    };
    return entries;
}

std::string Record(const Entry& entry) {
    std::string out;
    bool high = false;
    for (char c : entry.name) high = high || static_cast<unsigned char>(c) >= 0x80;
    if (high) out += '2';
    out += entry.wide ? '1' : '_';
    out += static_cast<char>(entry.name.size() + 1);
    out += entry.name;
    out += '\0';
    out += static_cast<char>(kTime.size());
    out += kTime;
    uint64_t length = entry.data.size();
    for (int i = 0; i < (entry.wide ? 8 : 4); ++i, length >>= 8) out += static_cast<char>(length);
    out += entry.data;
    return out;
}

std::string Stream() {
    std::string out;
    for (const Entry& entry : Entries()) out += Record(entry);
    out += kEnd;
    return out;
}

// The container around a record stream, with its checksum.
std::string Container(const std::string& content) {
    uLongf size = compressBound(static_cast<uLong>(content.size()));
    std::string compressed(size, '\0');
    EXPECT_EQ(compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
                       reinterpret_cast<const Bytef*>(content.data()),
                       static_cast<uLong>(content.size())),
              Z_OK);
    compressed.resize(size);
    ChecksumReceiver checksum;
    checksum.Start();
    checksum.Receive(reinterpret_cast<const uint8_t*>(content.data()),
                     reinterpret_cast<const uint8_t*>(content.data()) + content.size());
    const uint32_t crc = ~checksum.Checksum();
    std::string out = kSignature;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(crc >> shift);
    out += compressed;
    return out;
}

// The extractor flushes every file it writes; on a memory-backed directory, where there is one
// (also as seen from wine), thousands of extractions take seconds instead of minutes.
std::filesystem::path Scratch() {
    std::error_code error;
    const fs::path memory("/dev/shm");
    return fs::is_directory(memory, error) ? memory : fs::temp_directory_path();
}

class DamagedArchive : public ::testing::Test {
protected:
    // Extracts the bytes into a fresh target with that many threads; "" on success, else the
    // thrown class. Anything but the system's own exceptions escapes and fails the test.
    // With FailedExtraction::Remove the target holds Existing() first.
    std::string Extract(const std::string& archive, unsigned threads = 1,
                        FailedExtraction onFailure = FailedExtraction::Keep) {
        WriteFileBytes(dir.Path() / "archive", archive);
        fs::remove_all(dir.Path() / "t");
        fs::create_directory(dir.Path() / "t");
        if (onFailure == FailedExtraction::Remove) {
            for (const auto& [name, bytes] : Existing()) {
                if (bytes == "/") {
                    fs::create_directory(dir.Path() / "t" / name);
                } else {
                    WriteFileBytes(dir.Path() / "t" / name, bytes);
                }
            }
        }
        std::string outcome;
        ArchiveOptions options;
        options.streams.threads = threads;
        options.onFailure = onFailure;
        try {
            ExtractArchive(dir.Location("archive"), dir.Location("t"), 0, options);
        } catch (const DebuggableException& e) {
            outcome = TypeName(typeid(e));
            EXPECT_STRNE(e.what(), "") << outcome;
        }
        return outcome;
    }

    // Tests and lists the bytes with that many threads: the thrown class ("" on success) of
    // each, and the lines listed before the listing ended.
    static std::string TestAndList(const std::string& archive, unsigned threads) {
        ArchiveOptions options;
        options.streams.threads = threads;
        struct Lines : DataWriter {
            DataWriter& Write(const uint8_t* begin, const uint8_t* end) override {
                text.append(reinterpret_cast<const char*>(begin), end - begin);
                return *this;
            }
            std::string text;
        } lines;
        std::string outcome = "test: ";
        try {
            MemoryReader reader(archive, 777);
            CheckRecords(reader, options);
        } catch (const DebuggableException& e) {
            outcome += TypeName(typeid(e));
        }
        outcome += ", list: ";
        try {
            MemoryReader reader(archive, 777);
            ListRecords(reader, lines, options);
        } catch (const DebuggableException& e) {
            outcome += TypeName(typeid(e));
        }
        return outcome + "\n" + lines.text;
    }

    // What the target holds before a run that removes what it made when it fails: a folder of
    // the archive's with a file of its own, and a file of the archive's.
    static const std::map<std::string, std::string>& Existing() {
        static const std::map<std::string, std::string> existing = {
            {"d", "/"}, {"d/own.txt", "own"}, {"last", "older"}};
        return existing;
    }

    // Only the archive and the target directory exist beside each other.
    void ExpectContained(const std::string& label) {
        std::set<std::string> names;
        for (const auto& item : fs::directory_iterator(dir.Path())) {
            names.insert(item.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"archive", "t"})) << label;
    }

    // Relative path -> bytes ("/" for a directory) of everything extracted.
    std::map<std::string, std::string> Extracted() {
        std::map<std::string, std::string> found;
        const fs::path root = dir.Path() / "t";
        for (const auto& item : fs::recursive_directory_iterator(root)) {
            const std::string name = fs::relative(item.path(), root).generic_string();
            found[name] = item.is_directory() ? "/" : ReadFileBytes(item.path());
        }
        return found;
    }

    TempDir dir{Scratch()};
};

TEST_F(DamagedArchive, IntactSampleExtractsCompletely) {
    std::map<std::string, std::string> expected;
    for (const Entry& entry : Entries()) {
        const bool directory = entry.name.back() == '/';
        const std::string name =
            directory ? entry.name.substr(0, entry.name.size() - 1) : entry.name;
        expected[name] = directory ? "/" : entry.data;
    }
    for (const std::string& archive : {Stream(), Container(Stream())}) {
        EXPECT_EQ(Extract(archive), "");
        EXPECT_EQ(Extracted(), expected);
    }
    // A checksum that does not match fails the run once every entry has been written.
    std::string mismatched = Container(Stream());
    mismatched[11] ^= 1;
    EXPECT_EQ(Extract(mismatched), "class ContainerChecksumMismatch");
    EXPECT_EQ(Extracted(), expected);
}

// A cut archive fails with the end of the data (or, inside the compressed stream, with the
// decompressor's error) and keeps only entries of the archive, each a prefix of its data: the
// same failure and the same files with every thread count, and the same failures and lines from
// testing and listing it.
TEST_F(DamagedArchive, CutAtEveryOffset) {
    std::map<std::string, std::string> data;
    for (const Entry& entry : Entries()) {
        const bool directory = entry.name.back() == '/';
        data[directory ? entry.name.substr(0, entry.name.size() - 1) : entry.name] =
            directory ? "/" : entry.data;
    }
    const struct {
        const char* form;
        std::string archive;
        std::set<std::string> failures;
    } forms[] = {
        {"plain", Stream(), {"class NoMoreData"}},
        {"container", Container(Stream()), {"class NoMoreData", "class ZlibError"}},
    };
    for (const auto& form : forms) {
        std::map<std::string, int> seen;
        for (size_t cut = 0; cut < form.archive.size(); ++cut) {
            const std::string label = std::string(form.form) + " cut at " + std::to_string(cut);
            const std::string outcome = Extract(form.archive.substr(0, cut));
            ++seen[outcome];
            // All content may be there before the end of the compressed stream is.
            if (outcome.empty()) {
                EXPECT_EQ(Extracted().size(), data.size()) << label;
                continue;
            }
            EXPECT_EQ(form.failures.count(outcome), 1u) << label << ": " << outcome;
            for (const auto& [name, bytes] : Extracted()) {
                ASSERT_EQ(data.count(name), 1u) << label << ": " << name;
                EXPECT_EQ(data[name].compare(0, bytes.size(), bytes), 0) << label << ": " << name;
            }
            ExpectContained(label);
            const std::map<std::string, std::string> extracted = Extracted();
            const std::string tested = TestAndList(form.archive.substr(0, cut), 1);
            for (const unsigned threads : {2u, 16u}) {
                EXPECT_EQ(Extract(form.archive.substr(0, cut), threads), outcome)
                    << label << " with " << threads << " threads";
                EXPECT_EQ(Extracted(), extracted) << label << " with " << threads << " threads";
                EXPECT_EQ(TestAndList(form.archive.substr(0, cut), threads), tested)
                    << label << " with " << threads << " threads";
            }
            // Removing what it made leaves the target as it was, with any thread count (every
            // sixth cut, for time under wine).
            for (const unsigned threads : {1u, 2u, 16u}) {
                if (cut % 6 != 0) break;
                EXPECT_EQ(Extract(form.archive.substr(0, cut), threads, FailedExtraction::Remove),
                          outcome)
                    << label << " with " << threads << " threads, removing";
                EXPECT_EQ(Extracted(), Existing())
                    << label << " with " << threads << " threads, removing";
            }
        }
        for (const std::string& failure : form.failures) {
            EXPECT_GT(seen[failure], 0) << form.form << " never gave " << failure;
        }
    }
}

// Thousands of seeded random byte changes: to the record stream (plain, and re-wrapped in a
// valid container so the records are reached through it) and to the container's bytes.
TEST_F(DamagedArchive, RandomByteChanges) {
    const std::set<std::string> allowed = {
        "",
        "class NoMoreData",
        "class FormatError",
        "class ZlibError",
        "class ContainerChecksumMismatch",
        "class IllegalFileName",
        "class IllegalFileNameReserved",
        "class WindowsCharacterSetResult",
        "class FileFoundError",
        "class FileIOError",
        "class FilePermissionError",
        "class DirectoryNotFoundError",
        "class FileNotFoundError",
    };
    const std::string stream = Stream();
    const std::string container = Container(stream);
    std::mt19937 random(20261212);
    std::map<std::string, int> seen;
    for (int round = 0; round < 3000; ++round) {
        const int family = round % 3;
        std::string bytes = family == 2 ? container : stream;
        const int changes = 1 + static_cast<int>(random() % 3);
        std::ostringstream label;
        label << "round " << round << " changes";
        for (int i = 0; i < changes; ++i) {
            // Half the changes fall on the first 64 bytes, where the marks and sizes are.
            const size_t span =
                random() % 2 == 0 ? std::min<size_t>(64, bytes.size()) : bytes.size();
            const size_t at = random() % span;
            const auto value = static_cast<char>(random() & 0xFF);
            bytes[at] = value;
            label << ' ' << at << '=' << (value & 0xFF);
        }
        if (family == 1) bytes = Container(bytes);
        const unsigned threads[] = {1, 2, 16};
        const std::string outcome = Extract(bytes, threads[round / 3 % 3]);
        ++seen[outcome];
        EXPECT_EQ(allowed.count(outcome), 1u) << label.str() << ": " << outcome;
        ExpectContained(label.str());
    }
    // The changes reached the record reader, the name checks and the decompressor.
    for (const char* expected : {"", "class NoMoreData", "class FormatError", "class ZlibError",
                                 "class ContainerChecksumMismatch", "class IllegalFileName"}) {
        EXPECT_GT(seen[expected], 0) << "never saw \"" << expected << "\"";
    }
}

// The archive is cut or deleted after it was opened and its size taken. Windows refuses both to
// another party while the file is open for reading; where they happen, the extraction ends as for
// an archive cut short, and a deleted archive is still read to its end through the open file.
TEST_F(DamagedArchive, ArchiveShrinksOrVanishesWhileRead) {
    const struct {
        const char* form;
        std::string archive;
        const char* failure;
    } forms[] = {
        {"plain", Stream(), "class NoMoreData"},
        {"container", Container(Stream()), "class ZlibError"},
    };
    for (const auto& form : forms) {
        for (const bool vanish : {false, true}) {
            const std::string label = std::string(form.form) + (vanish ? " deleted" : " cut");
            WriteFileBytes(dir.Path() / "archive", form.archive);
            fs::remove_all(dir.Path() / "t");
            fs::create_directory(dir.Path() / "t");
            WindowsPlatform::FileReadingPath file(dir.Location("archive"));
            FileReader reader(file, 0);
            std::error_code refused;
            if (vanish) {
                fs::remove(dir.Path() / "archive", refused);
            } else {
                fs::resize_file(dir.Path() / "archive", form.archive.size() / 2, refused);
            }
            std::string outcome;
            ArchiveOptions options;
            options.streams.threads = 2;
            try {
                ExtractRecords(reader, dir.Location("t"), 0, options);
            } catch (const DebuggableException& e) {
                outcome = TypeName(typeid(e));
            }
            file.Close();
            if (refused || vanish) {
                EXPECT_EQ(outcome, "") << label << (refused ? " (refused)" : "");
                EXPECT_EQ(Extracted().size(), Entries().size()) << label;
                if (refused) {
                    EXPECT_EQ(ReadFileBytes(dir.Path() / "archive"), form.archive) << label;
                }
            } else {
                EXPECT_EQ(outcome, form.failure) << label;
            }
        }
    }
}

}  // namespace
