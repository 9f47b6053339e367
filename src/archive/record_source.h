// RecordSource: the records of an archive in order, as extraction, listing and testing read them.
// It recognises the container by its signature (otherwise the bytes are a bare record stream),
// reads each record's header and hands out the reader of the record's data, so that every check
// of the format, the container and the names' decoding is made the same way by every reader.
#pragma once

#include <cstdint>

#include "archive/progress.h"
#include "archive/record_reader.h"
#include "streams/compressed_file.h"
#include "streams/data_reader.h"
#include "streams/push_back_data_reader.h"

class RecordSource {
public:
    // Reads the first 8 bytes of archive (not owned, read from its current position) to tell a
    // container from a bare stream; raises NoMoreData when there are fewer. byteLimit: 0 for
    // none, else the most bytes the container reader may produce. progress (not owned, may be
    // null) hears of every record, every data byte and every archive byte read.
    RecordSource(DataReader& archive, uint64_t byteLimit, Progress* progress = nullptr);
    RecordSource(const RecordSource&) = delete;
    RecordSource& operator=(const RecordSource&) = delete;

    // Reads the next record's header; false at the end marker. Raises as ReadRecordHeader, and
    // the container's failures. A file record's data must be consumed (Data() or SkipData())
    // before the next call.
    bool Next(RecordHeader& header);
    // The reader positioned at the current record's data: read exactly header.length bytes from
    // it (through a SectionReader).
    DataReader& Data() { return data; }
    // Reads the current file record's data and drops it, checking it as extraction's copy does.
    void SkipData(const RecordHeader& header);

private:
    // Passes reads through and tells the progress how many bytes came.
    class CountingReader : public DataReader {
    public:
        CountingReader(DataReader& source, Progress* progress, void (Progress::*report)(uint64_t))
            : source(&source), progress(progress), report(report) {}
        void Rewind() override { source->Rewind(); }
        bool AtEnd() override { return source->AtEnd(); }
        bool HasMore() override { return source->HasMore(); }
        void ReadExactly(uint8_t* begin, uint8_t* end) override;
        void ReadSome(ByteRange& range) override;
        void SetSource(DataReader& reader) { source = &reader; }

    private:
        DataReader* source;
        Progress* progress;
        void (Progress::*report)(uint64_t);
    };

    Progress* progress;
    CountingReader archive;
    PushBackDataReader pushBack;
    CompressedFileReader container;
    DataReader* records;
    CountingReader data;
};
