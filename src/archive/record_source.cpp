/*
 * Chains readers so that the same record code serves containers and bare streams: archive bytes
 * pass a counting reader, then a push-back reader and, when the signature matches, the container
 * reader. Headers are read straight from records, file data through a second counting reader over
 * the same source, so header bytes never enter the data count. Both counts gather in atomics that
 * Report empties into the progress.
 */
#include "archive/record_source.h"

#include <cstring>

#include "errors/format_error.h"
#include "streams/container_signature.h"
#include "streams/copy_all.h"
#include "streams/ignore_data_receiver.h"
#include "streams/section_reader.h"

void RecordSource::CountingReader::Counted(uint64_t bytes) {
    count->fetch_add(bytes, std::memory_order_relaxed);
    // Only the data counter reports at once. The archive counter may run on the inflating thread,
    // so its bytes wait in the atomic until the caller's thread reports them.
    if (this == &owner->data) owner->Report();
}

// Counts after the source returns, so a read that throws adds nothing.
void RecordSource::CountingReader::ReadExactly(uint8_t* begin, uint8_t* end) {
    source->ReadExactly(begin, end);
    Counted(static_cast<uint64_t>(end - begin));
}

void RecordSource::CountingReader::ReadSome(ByteRange& range) {
    uint8_t* const start = range.begin;
    source->ReadSome(range);
    Counted(static_cast<uint64_t>(range.begin - start));
}

size_t RecordSource::CountingReader::ReadSomeTo(DataWriter& out, ByteRange room) {
    const size_t count = source->ReadSomeTo(out, room);
    Counted(count);
    return count;
}

RecordSource::RecordSource(DataReader& archiveReader, uint64_t byteLimit,
                           const StreamSettings& streams, Progress* progress)
    : progress(progress),
      archive(archiveReader, *this, archiveBytes),
      pushBack(archive),
      records(&pushBack),
      data(pushBack, *this, dataBytes) {
    uint8_t signature[kContainerSignatureSize];
    pushBack.ReadExactly(signature, signature + sizeof signature);
    // The signature goes back, so that the container or the first record header is read from its
    // first byte.
    pushBack.PushBack(signature, signature + sizeof signature);
    if (byteLimit != 0) container.SetByteLimit(byteLimit);
    container.SetSettings(streams);
    if (std::memcmp(signature, kContainerSignature, sizeof signature) == 0) {
        records = &container.Open(pushBack);
        // Headers and data must come from the same stream, so the data reader moves to the
        // container together with records.
        data.SetSource(*records);
    }
}

void RecordSource::Report() {
    if (progress == nullptr) return;
    // Taking and clearing are one step: bytes another thread adds meanwhile stay for the next
    // report instead of being lost.
    const uint64_t dataCount = dataBytes.exchange(0, std::memory_order_relaxed);
    if (dataCount != 0) progress->Data(dataCount);
    const uint64_t archiveCount = archiveBytes.exchange(0, std::memory_order_relaxed);
    if (archiveCount != 0) progress->ArchiveRead(archiveCount);
}

bool RecordSource::Next(RecordHeader& header) {
    const bool more = ReadRecordHeader(*records, header);
    if (!more && records == &container) DrainContainer();
    Report();
    return more;
}

void RecordSource::CountEntry(const RecordHeader& header) {
    if (progress != nullptr) progress->Entry(header.IsDirectory());
}

void RecordSource::DrainContainer() {
    // What follows the end marker is no record, but the stream's checks cover it too: a damaged
    // byte that ends the records early must not pass as a sound archive.
    uint8_t scratch[4096];
    for (;;) {
        ByteRange range(scratch, scratch + sizeof scratch);
        container.ReadSome(range);
        // A read that leaves range.begin where it was has produced nothing, which marks the end of
        // the content.
        if (range.begin == scratch) return;
    }
}

uint64_t RecordSource::BytesAfterEnd() {
    if (records != &container) return 0;
    const uint64_t count = container.CountBytesAfterStream();
    Report();
    return count;
}

void RecordSource::Copy(DataReader& from, uint64_t length, DataReceiver& receiver) {
    // One buffer is allocated at the first copy and reused for every later entry.
    if (!piece) piece.reset(new uint8_t[kPieceSize]);
    // The section ends after length bytes, so filling a whole piece cannot run into the next
    // record's header.
    SectionReader section(from, length);
    CopyAll(section, receiver, ByteRange(piece.get(), piece.get() + kPieceSize));
}

void RecordSource::CopyData(const RecordHeader& header, DataReceiver& receiver) {
    Copy(data, header.length, receiver);
}

void RecordSource::SkipData(const RecordHeader& header) {
    CopyData(header, IgnoreDataReceiver::Instance());
}

void RecordSource::PassOver(const RecordHeader& header) {
    // Past the counting reader: the progress counts only the data of the entries taken.
    Copy(*records, header.length, IgnoreDataReceiver::Instance());
}

// Examines the bytes through a push-back reader of its own. What it takes from reader is not put
// back there, so a caller that goes on to read the archive must restore the position itself.
bool StartsAsArchive(DataReader& reader) {
    PushBackDataReader pushBack(reader);
    try {
        uint8_t signature[kContainerSignatureSize];
        pushBack.ReadExactly(signature, signature + sizeof signature);
        if (std::memcmp(signature, kContainerSignature, sizeof signature) == 0) {
            return true;
        }
        pushBack.PushBack(signature, signature + sizeof signature);
        RecordHeader header;
        if (!ReadRecordHeader(pushBack, header)) return true;
        for (const uint8_t* c = header.name.Begin(); c != header.name.End(); ++c) {
            // Bytes from 0x80 up pass, since they belong to UTF-8 sequences; a tab (0x09) in the
            // name is enough to refuse.
            if (*c < 0x20 || *c == 0x7F) return false;
        }
        return true;
    } catch (const NoMoreData&) {
        return false;
    } catch (const FormatError&) {
        return false;
    }
}
