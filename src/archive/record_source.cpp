#include "archive/record_source.h"

#include <cstring>

#include "streams/copy_all.h"
#include "streams/ignore_data_receiver.h"
#include "streams/section_reader.h"

void RecordSource::CountingReader::ReadExactly(uint8_t* begin, uint8_t* end) {
    source->ReadExactly(begin, end);
    if (progress != nullptr) (progress->*report)(static_cast<uint64_t>(end - begin));
}

void RecordSource::CountingReader::ReadSome(ByteRange& range) {
    uint8_t* const start = range.begin;
    source->ReadSome(range);
    if (progress != nullptr) (progress->*report)(static_cast<uint64_t>(range.begin - start));
}

RecordSource::RecordSource(DataReader& archiveReader, uint64_t byteLimit, Progress* progress)
    : progress(progress),
      archive(archiveReader, progress, &Progress::ArchiveRead),
      pushBack(archive),
      records(&pushBack),
      data(pushBack, progress, &Progress::Data) {
    uint8_t signature[RecordFormat::kSignatureSize];
    pushBack.ReadExactly(signature, signature + sizeof signature);
    pushBack.PushBack(signature, signature + sizeof signature);
    if (byteLimit != 0) container.SetByteLimit(byteLimit);
    if (std::memcmp(signature, RecordFormat::kContainerSignature, sizeof signature) == 0) {
        records = &container.Open(pushBack);
        data.SetSource(*records);
    }
}

bool RecordSource::Next(RecordHeader& header) {
    if (!ReadRecordHeader(*records, header)) return false;
    if (progress != nullptr) progress->Entry(header.IsDirectory());
    return true;
}

void RecordSource::SkipData(const RecordHeader& header) {
    SectionReader section(data, header.length);
    CopyAll(section, IgnoreDataReceiver::Instance());
}
