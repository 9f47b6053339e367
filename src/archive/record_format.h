// The archive record format, in one place. A record stream is a sequence of entry records closed
// by an end marker; it has no header, no count and no checksum of its own.
//
// Entry record, in order (numbers little-endian):
//   name mark    0 or 1  '2' when the stored name holds a byte of 0x80 or above (UTF-8 name)
//   length mark  1       '_': the length has 4 bytes; '1': 8 bytes
//   name size    1       n + 1 (the terminator included); 0 marks the end of the stream
//   name         n       relative name, '/' between components; a directory's ends with '/'
//   terminator   1       0x00 (optional to readers)
//   time size    1       t, 1..255
//   time text    t       last-write time as text, UTC, no terminator
//   length       4 or 8  number of data bytes; 0 for a directory
//   data         length  absent for a directory
#pragma once

#include <cstddef>
#include <cstdint>

namespace RecordFormat {

constexpr uint8_t kUtf8NameMark = '2';
constexpr uint8_t kShortLengthMark = '_';
constexpr uint8_t kLongLengthMark = '1';
constexpr uint8_t kNameTerminator = 0x00;
constexpr uint8_t kDirectorySuffix = '/';
constexpr uint8_t kEndMarker[2] = {kShortLengthMark, 0x00};

// The name size byte holds n + 1, so a name has at most 254 bytes.
constexpr size_t kMaxNameBytes = 254;
constexpr size_t kMaxNameSize = 255;
constexpr size_t kTimeTextCapacity = 255;
// Lengths from 2^32 on need the 8-byte field.
constexpr uint64_t kFirstLongLength = uint64_t{1} << 32;

}  // namespace RecordFormat
