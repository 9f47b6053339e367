/*
 * Encodes record headers and end markers for a sink. A header is assembled in a stack buffer sized
 * for the longest name, time text and length, so once the name's length is checked the fields fit
 * without further tests. The entry's data is left for the caller to send.
 */
#include "archive/record_writer.h"

#include <cstring>

#include "archive/record_format.h"
#include "time/time_conversion.h"
#include "time/time_formatter.h"

namespace {
// Marks, sizes, name, terminator, time text and an 8-byte length.
constexpr size_t kMaxHeaderSize =
    2 + 1 + RecordFormat::kMaxNameBytes + 1 + 1 + RecordFormat::kTimeTextCapacity + 8;
}  // namespace

void WriteRecordHeader(DataReceiver& sink, ConstByteRange name, Time time, uint64_t length) {
    using namespace RecordFormat;
    const size_t nameBytes = name.Length();
    // The upper limit keeps the size byte valid: 254 is stored as 255, while 255 would wrap to 0
    // and read as the end of the stream.
    if (nameBytes == 0 || nameBytes > kMaxNameBytes) throw ArchiveWriterError(name);

    uint8_t timeText[kTimeTextCapacity];
    const ByteRange timeRest = FormatCalendarTime(ByteRange(timeText, timeText + sizeof timeText),
                                                  CalendarTimeFromTime(time, TimeZone{}));
    const size_t timeBytes = static_cast<size_t>(timeRest.begin - timeText);

    uint8_t header[kMaxHeaderSize];
    uint8_t* out = header;
    for (const uint8_t* p = name.begin; p != name.end; ++p) {
        // One such byte is enough to require the mark; without it a reader would decode the name
        // in the ANSI code page.
        if (*p >= 0x80) {
            *out++ = kUtf8NameMark;
            break;
        }
    }
    // A length of 2^32 - 1 still fits 4 bytes; 2^32 takes 8.
    const bool longLength = length >= kFirstLongLength;
    *out++ = longLength ? kLongLengthMark : kShortLengthMark;
    *out++ = static_cast<uint8_t>(nameBytes + 1);
    std::memcpy(out, name.begin, nameBytes);
    out += nameBytes;
    *out++ = kNameTerminator;
    *out++ = static_cast<uint8_t>(timeBytes);
    std::memcpy(out, timeText, timeBytes);
    out += timeBytes;
    const size_t lengthBytes = longLength ? 8 : 4;
    // Low byte first: 258 goes out as 02 01 00 00.
    for (size_t i = 0; i < lengthBytes; ++i) *out++ = static_cast<uint8_t>(length >> (8 * i));
    sink.Receive(header, out);
}

void WriteEndMarker(DataReceiver& sink) {
    sink.Receive(RecordFormat::kEndMarker,
                 RecordFormat::kEndMarker + sizeof RecordFormat::kEndMarker);
}
