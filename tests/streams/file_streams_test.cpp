/*
 * Exercises file readers, writers, a sink and a chunked reading loop on real files in a temporary
 * directory. Each writer or reader keeps its own position over a file object that the test opens
 * and closes itself. Written files are closed before their content or size is checked. The failure
 * cases check what has already been read or written as well as the error raised.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "fs/file_errors.h"
#include "streams/file_reader.h"
#include "streams/file_writer.h"
#include "support/bytes.h"
#include "support/temp_dir.h"

namespace {

using WindowsPlatform::FileReadingPath;
using WindowsPlatform::FileWritingPath;

TEST(FileStreams, WritersAtTheirOwnPositions) {
    TempDir dir;
    FileWritingPath file(dir.Location("f"));
    // The later position is written first, so each writer must go by its own offset and not by
    // where the last write ended.
    FileWriter second(file, 8);
    FileWriter first(file, 0);
    const std::string a = "AAAA", b = "BBBB";
    second.Write(Bytes(b).begin, Bytes(b).end);
    first.Write(Bytes(a).begin, Bytes(a).end);
    first.Write(nullptr, nullptr);  // empty: touches nothing
    file.Close();
    // Bytes 4 to 7 were never written and read as zeros. The explicit length of 12 keeps the
    // string from ending at the first of them.
    EXPECT_EQ(ReadFileBytes(dir.Path() / "f"), std::string("AAAA\0\0\0\0BBBB", 12));
}

TEST(FileStreams, EmptyWriteDoesNotTouchTheFile) {
    // A writer over a file that is not even open: an empty range must not reach WriteFile.
    FileWritingPath closed;
    FileWriter writer(closed, 0);
    EXPECT_NO_THROW(writer.Write(nullptr, nullptr));
}

TEST(FileStreams, ReadExactlyPastTheEnd) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", std::string(100, 'r'));
    FileReadingPath file(dir.Location("f"));
    FileReader reader(file, 95);
    uint8_t buffer[10] = {};
    EXPECT_THROW(reader.ReadExactly(buffer, buffer + 10), NoMoreData);
    // Only 5 of the 10 bytes asked for exist from position 95. They are placed and the position
    // moves to 100 before the error is raised.
    EXPECT_EQ(reader.Position(), 100u);
    EXPECT_EQ(Str(ConstByteRange(buffer, buffer + 5)), "rrrrr");
    EXPECT_TRUE(reader.AtEnd());
    reader.Rewind();
    EXPECT_EQ(reader.Position(), 0u);
}

TEST(FileStreams, SinkWritesFromItsStartPosition) {
    TempDir dir;
    FileWritingPath file(dir.Location("f"));
    FileDataSink sink;
    DataReceiver& receiver = sink.SetFile(file, 3);
    receiver.Start();
    const std::string text = "xyz";
    receiver.Receive(Bytes(text).begin, Bytes(text).end);
    receiver.Finish();
    file.Close();
    // Starting at 3 in an empty file leaves three zero bytes before the text.
    EXPECT_EQ(ReadFileBytes(dir.Path() / "f"), std::string("\0\0\0xyz", 6));
}

// Counts the calls to the two flush steps below; reset for each case.
std::atomic<int> flushesBehind{0};

uint32_t FlushBehindFailing(HANDLE) {
    ++flushesBehind;
    return 112;  // the disk turned out full when the data was written back
}

// Counts the call and then does the real flush, so the passing case runs against the actual file.
uint32_t FlushBehindPassing(HANDLE handle) {
    ++flushesBehind;
    return FlushBehind::FlushHandle(handle);
}

TEST(FileStreams, SinkFlushesBehindAndNeverLosesItsFailure) {
    // Linux reports a failed write-back to one flush only: the final flush, which finds nothing
    // wrong, must not make a failure behind the writing look like success.
    struct Case {
        FlushBehind::FlushStep step;
        bool fails;
    } cases[] = {{&FlushBehindPassing, false}, {&FlushBehindFailing, true}};
    // Five pieces of a quarter step make 1.25 steps, so the writing crosses one step boundary and
    // one flush behind is expected.
    const std::vector<uint8_t> piece(FileDataSink::kFlushBehindStep / 4, 0x5A);
    for (const Case& c : cases) {
        TempDir dir;
        FileWritingPath file(dir.Location("f"));
        FileDataSink sink;
        sink.SetFile(file, 0).SetFlushBehind(c.step);
        flushesBehind = 0;
        sink.Start();
        // Stands outside the try block: the failed flush must not surface here but be kept until
        // Finish.
        for (int i = 0; i < 5; ++i) sink.Receive(piece.data(), piece.data() + piece.size());
        if (c.fails) {
            try {
                sink.Finish();
                ADD_FAILURE() << "the failed flush behind was lost";
            } catch (const DiskFullError& error) {
                EXPECT_EQ(error.Code(), 112u);
                // The error has to name the file, although it arose in a flush step that gets only
                // a handle.
                EXPECT_EQ(Str(error.LocationText()), dir.Join("f"));
            }
        } else {
            EXPECT_NO_THROW(sink.Finish());
        }
        EXPECT_EQ(flushesBehind, 1) << c.fails;
        file.Close();
        // The failed flush does not cut the writing short: all five pieces are in the file in both
        // cases.
        EXPECT_EQ(std::filesystem::file_size(dir.Path() / "f"), 5 * piece.size());
    }
}

TEST(FileStreams, ReadingLoopChunks) {
    TempDir dir;
    struct Case {
        // 10000 bytes through a 4096-byte buffer come as 4096, 4096 and 1808. An empty file gives
        // no chunk, and an exact 4096 gives one with no empty chunk after it.
        size_t size;
        std::vector<size_t> chunks;
    } cases[] = {{0, {}}, {10000, {4096, 4096, 1808}}, {4096, {4096}}};
    for (const auto& c : cases) {
        std::string content;
        for (size_t i = 0; i < c.size; ++i) content.push_back(static_cast<char>(i * 7));
        WriteFileBytes(dir.Path() / "f", content);
        FileReadingPath file(dir.Location("f"));
        uint8_t buffer[4096];
        std::vector<size_t> seen;
        std::string copied;
        // The first chunk is ready once the loop is constructed, so Next comes after the body.
        for (FileReadingLoop loop(buffer, buffer + sizeof buffer, file, 0); loop.Remaining() != 0;
             loop.Next()) {
            seen.push_back(loop.Chunk().Length());
            copied += Str(loop.Chunk());
        }
        EXPECT_EQ(seen, c.chunks) << c.size;
        EXPECT_EQ(copied, content);
    }
}

TEST(FileStreams, ReadingLoopOverAShrinkingFileFails) {
    TempDir dir;
    WriteFileBytes(dir.Path() / "f", std::string(10000, 's'));
    FileReadingPath file(dir.Location("f"));
    uint8_t buffer[4096];
    FileReadingLoop loop(buffer, buffer + sizeof buffer, file, 0);
    WriteFileBytes(dir.Path() / "f", std::string(5000, 's'));  // shrinks under the open loop
    // The size on disk tells whether the shrinking took effect; without it the rest would prove
    // nothing.
    if (std::filesystem::file_size(dir.Path() / "f") != 5000) {
        GTEST_SKIP() << "the platform's share mode keeps an open file from shrinking";
    }
    // After the first 4096 bytes this call still has the 904 up to 5000 to read; the next one
    // finds none and must throw.
    loop.Next();
    EXPECT_THROW(loop.Next(), EndOfFileError);
}

}  // namespace
