// Adler32: the check value of a zlib stream (RFC 1950), continued over more bytes: the same
// value as zlib's adler32, taken 16 bytes per step where the compiler targets SSE2 (every x86-64
// build), which matters once inflating runs at memory speed.
#pragma once

#include <cstddef>
#include <cstdint>

// The check value of the bytes before (adler; 1 for none) followed by data[0, length).
uint32_t Adler32(uint32_t adler, const uint8_t* data, size_t length);
