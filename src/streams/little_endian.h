// Fixed-width little-endian integers at the front of byte buffers: the 8-byte lengths of the
// archive records.
#pragma once

#include <cstdint>

#include "errors/buffer_errors.h"
#include "text/byte_range.h"

// Writes value as 8 bytes, least significant first, at range.begin and returns the range advanced
// by 8. Raises DataTooSmall, writing nothing, when fewer than 8 bytes are left.
ByteRange PutUInt64LE(ByteRange range, uint64_t value);

// Reads 8 bytes, least significant first, from range.begin into value and returns the range
// advanced by 8. Raises ConstDataTooSmall, leaving value untouched, when fewer than 8 are left.
ConstByteRange GetUInt64LE(ConstByteRange range, uint64_t& value);
