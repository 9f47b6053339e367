#include "archive/archive_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "archive/record_reader.h"
#include "fs/file_errors.h"
#include "support/bytes.h"
#include "support/memory_reader.h"
#include "support/memory_sink.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Writes a plain archive with the given additions and returns its bytes.
template <typename Add>
std::string PlainArchive(const TempDir& dir, bool wideLengths, Add add) {
    const FileLocation location = dir.Location("archive");
    {
        WindowsPlatform::FileWritingPath file(location);
        ArchiveWriter writer(file, true, wideLengths, false);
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
    while (ReadRecordHeader(reader, header)) {
        names.push_back(Str(header.name));
        std::string skip(header.IsDirectory() ? 0 : header.length, '\0');
        reader.ReadExactly(reinterpret_cast<uint8_t*>(skip.data()),
                           reinterpret_cast<uint8_t*>(skip.data()) + skip.size());
    }
    return names;
}

TEST(ArchiveWriter, LengthLimits) {
    TempDir dir;
    struct Case {
        bool wideLengths;
        uint64_t length;
        bool refused;
    } cases[] = {{false, 4294967294u, false}, {false, 4294967295u, true},
                 {true, 4294967295u, false}, {true, 0xFFFFFFFFFFFFFFFEull, false},
                 {true, 0xFFFFFFFFFFFFFFFFull, true}};
    for (const auto& c : cases) {
        WindowsPlatform::FileWritingPath file(dir.Location("a"));
        ArchiveWriter writer(file, true, c.wideLengths, false);
        if (c.refused) {
            EXPECT_THROW(writer.AddFileHeader(Bytes("f"), 0, c.length), ArchiveWriterFileTooBigError)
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
    EXPECT_NO_THROW(writer.AddFileHeader(Bytes(std::string(254, 'f')), 0, 0));
    EXPECT_THROW(writer.AddFileHeader(Bytes(std::string(255, 'f')), 0, 0), ArchiveWriterError);
    EXPECT_THROW(writer.AddFileHeader(Bytes(""), 0, 0), ArchiveWriterError);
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
    ASSERT_EQ(names.size(), 4u);
    auto at = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) - names.begin();
    };
    EXPECT_LT(at("sub/"), at("sub/b.txt"));
    EXPECT_LT(at("sub/"), at("sub/empty/"));
    EXPECT_LT(at("a.txt"), 4);
    EXPECT_EQ(stream.substr(stream.size() - 2), std::string("_\0", 2));
}

TEST(ArchiveWriter, CopiesExactlyTheMeasuredLength) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", "0123456789");
    MemorySink sink;
    // A file that grew since it was measured is cut at the measured length...
    ArchiveWriter::CopyFileInto(dir.Location("f"), sink, 4);
    EXPECT_EQ(sink.data, "0123");
    EXPECT_EQ(sink.starts, 1);
    EXPECT_EQ(sink.finishes, 1);
    // ...and one that shrank fails, naming the file.
    MemorySink shrunk;
    try {
        ArchiveWriter::CopyFileInto(dir.Location("f"), shrunk, 11);
        FAIL() << "no exception";
    } catch (const EndOfFileError& e) {
        EXPECT_EQ(Str(e.LocationText()), dir.Join("f"));
    }
}

TEST(ArchiveWriter, MissingItemIsRefused) {
    TempDir dir;
    WindowsPlatform::FileWritingPath file(dir.Location("a"));
    ArchiveWriter writer(file, true, false, false);
    EXPECT_THROW(writer.AddItem(dir.Location("missing"), Bytes("m"), 0), FileItemError);
}

}  // namespace
