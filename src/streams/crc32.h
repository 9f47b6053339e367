// Crc32: the CRC-32 register of the container's checksum, with the parameters of CRC-32/BZIP2
// (polynomial 0x04C11DB7, most significant bit first, no reflection), continued over more bytes.
// The initial value and the final complement are the caller's.
#pragma once

#include <cstddef>
#include <cstdint>

// The register after data[0, length) follows the register crc. Folds 64 bytes per step with
// carry-less multiplication where the processor has it (checked once, at the first call), else
// takes 16 bytes per step by tables; both give the same value.
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length);

// The same value by tables alone, whatever the processor offers: the reference for tests.
uint32_t Crc32ByTables(uint32_t crc, const uint8_t* data, size_t length);

// The register after data A then data B, from the register after A (crc) and the register after B
// alone from 0 (crcOfNext), B being `length` bytes long: the checksums of pieces made apart joined
// in order, without the bytes.
uint32_t Crc32Combine(uint32_t crc, uint32_t crcOfNext, uint64_t length);
