/*
 * Parses a record's header field by field and leaves the stream at the first data byte. Marks and
 * sizes are checked as they arrive, while the name is decoded only after the length has been read.
 * At the end marker only nameSize has changed, so the other fields still hold what the previous
 * record left there.
 */
#include "archive/record_reader.h"

#include "errors/format_error.h"
#include "errors/raising_conversion.h"
#include "time/time_conversion.h"
#include "time/time_parser.h"

bool RecordHeader::IsDirectory() const {
    return !name.IsEmpty() && name.End()[-1] == RecordFormat::kDirectorySuffix;
}

std::optional<Time> RecordHeader::EvenSecondTime() const {
    try {
        return TruncateToEvenSecond(TimeFromCalendarTime(ParseTimeText(TimeText())));
    } catch (...) {
        return std::nullopt;
    }
}

namespace {

uint8_t ReadByte(DataReader& reader) {
    uint8_t byte;
    reader.ReadExactly(&byte, &byte + 1);
    return byte;
}

}  // namespace

bool ReadRecordHeader(DataReader& reader, RecordHeader& header) {
    using namespace RecordFormat;
    uint8_t mark = ReadByte(reader);
    const bool utf8 = mark == kUtf8NameMark;
    if (utf8) mark = ReadByte(reader);
    if (mark != kShortLengthMark && mark != kLongLengthMark) throw FormatError();

    header.nameSize = ReadByte(reader);
    if (header.nameSize == 0) return false;
    uint8_t name[kMaxNameSize];
    reader.ReadExactly(name, name + header.nameSize);
    size_t nameBytes = header.nameSize;
    // Size 4 with "abc" and a zero, and size 3 with a bare "abc", both give a 3-byte name.
    if (name[nameBytes - 1] == kNameTerminator) --nameBytes;
    // A record always names something: an empty name cannot be placed anywhere.
    if (nameBytes == 0) throw FormatError();

    header.timeSize = ReadByte(reader);
    if (header.timeSize == 0) throw FormatError();
    reader.ReadExactly(header.timeText, header.timeText + header.timeSize);

    // Zero-filled, so that a 4-byte field leaves the upper half 0 and one loop serves both widths:
    // 02 01 00 00 becomes 258.
    uint8_t length[8] = {};
    reader.ReadExactly(length, length + (mark == kLongLengthMark ? 8 : 4));
    header.length = 0;
    for (int i = 7; i >= 0; --i) header.length = (header.length << 8) | length[i];

    const ConstByteRange stored(name, name + nameBytes);
    header.name = utf8 ? ByteString(stored) : AnsiToUtf8(stored);
    for (uint8_t* p = header.name.Begin(); p != header.name.End(); ++p) {
        if (*p == '\\') *p = '/';
    }
    // Tested after the separators are unified, so a stored "dir\" counts as a directory too.
    if (header.IsDirectory() && header.length != 0) throw FormatError();
    return true;
}
