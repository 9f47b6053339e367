// RecordSource: the records of an archive in order, as extraction, listing and testing read them.
// It recognises the container by its signature (otherwise the bytes are a bare record stream),
// reads each record's header and hands out the reader of the record's data, so that every check
// of the format, the container and the names' decoding is made the same way by every reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "archive/progress.h"
#include "archive/record_reader.h"
#include "base/data_reader.h"
#include "base/data_receiver.h"
#include "streams/compressed_file.h"
#include "streams/push_back_data_reader.h"
#include "streams/stream_settings.h"

class RecordSource {
public:
    // Pieces in which CopyData hands a record's data on: a smaller file in one piece.
    static constexpr size_t kPieceSize = size_t{1} << 20;

    // Reads the first 8 bytes of archive (not owned, read from its current position) to tell a
    // container from a bare stream; raises NoMoreData when there are fewer. byteLimit: 0 for
    // none, else the most bytes the container reader may produce. progress (not owned, may be
    // null) hears of every record counted (CountEntry), every data byte and every archive byte
    // read, always on the thread that calls this object (the archive may be read ahead on another).
    // streams: the container reader's threads and memory.
    RecordSource(DataReader& archive, uint64_t byteLimit, const StreamSettings& streams,
                 Progress* progress = nullptr);
    RecordSource(const RecordSource&) = delete;
    RecordSource& operator=(const RecordSource&) = delete;

    // Reads the next record's header; false at the end marker, once a container has been read to
    // the end of its stream and its checks (Adler-32, CRC) have passed over every byte it holds.
    // Raises as ReadRecordHeader, and the container's failures. A file record's data must be
    // consumed (Data(), CopyData() or SkipData()) before the next call.
    bool Next(RecordHeader& header);
    // The reader positioned at the current record's data: read exactly header.length bytes from
    // it (through a SectionReader).
    DataReader& Data() { return data; }
    // Hands the current file record's data to receiver (one start-receive-finish cycle) in
    // pieces of up to kPieceSize bytes, as CopyAll does. When the container fails, every byte
    // before the failure has been received (the receiver is not finished) and the failure is
    // raised.
    void CopyData(const RecordHeader& header, DataReceiver& receiver);
    // Reads the current file record's data and drops it, checking it as extraction's copy does.
    void SkipData(const RecordHeader& header);
    // As SkipData, for an entry the run does not take: its data is checked but not counted as
    // data for the progress.
    void PassOver(const RecordHeader& header);
    // Tells the progress of the entry whose header Next read: one the run takes.
    void CountEntry(const RecordHeader& header);
    // Once Next has returned false: for a container, reads the archive on to its end and returns
    // how many bytes follow the end of the zlib stream; for a bare record stream 0, since it ends
    // at its end marker and what follows that is no part of it (and is not read).
    uint64_t BytesAfterEnd();

private:
    // Passes reads through and counts the bytes that came. Reads of the archive may come from
    // the inflating thread; the count is handed to the progress on the caller's thread.
    class CountingReader : public DataReader {
    public:
        CountingReader(DataReader& source, RecordSource& owner, std::atomic<uint64_t>& count)
            : source(&source), owner(&owner), count(&count) {}
        void Rewind() override { source->Rewind(); }
        bool AtEnd() override { return source->AtEnd(); }
        bool HasMore() override { return source->HasMore(); }
        void ReadExactly(uint8_t* begin, uint8_t* end) override;
        void ReadSome(ByteRange& range) override;
        size_t ReadSomeTo(DataWriter& out, ByteRange room) override;
        void SetSource(DataReader& reader) { source = &reader; }

    private:
        void Counted(uint64_t bytes);

        DataReader* source;
        RecordSource* owner;
        std::atomic<uint64_t>* count;
    };

    // Hands the counts gathered since the last report to the progress.
    void Report();
    // Reads the container's content to its end without interpreting it, so that its checks run.
    void DrainContainer();
    // Hands length bytes of from to receiver in pieces of up to kPieceSize, as CopyData says.
    void Copy(DataReader& from, uint64_t length, DataReceiver& receiver);

    Progress* progress;
    std::atomic<uint64_t> archiveBytes{0};
    std::atomic<uint64_t> dataBytes{0};
    CountingReader archive;
    PushBackDataReader pushBack;
    CompressedFileReader container;
    DataReader* records;
    CountingReader data;
    std::unique_ptr<uint8_t[]> piece;  // CopyData's room, taken at its first use
};

// Whether the bytes from reader's current position begin an archive as RecordSource reads one:
// the container's signature (whatever follows), or a bare record stream whose first record
// header, or end marker, reads and names nothing with a control byte, which no archive stores.
// Fewer than the signature's 8 bytes are no archive. Raises what reading raises but NoMoreData
// and FormatError.
bool StartsAsArchive(DataReader& reader);
